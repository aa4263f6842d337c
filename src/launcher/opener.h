#pragma once

// Which program opened a link: the launcher walks up its parent processes, past the shells and
// desktop helpers in between, to the first real program. Free of Qt, like the launcher. The
// reading of the /proc texts is kept apart from the walk so that each is tested on its own.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::opener {

// What the walk needs to know of one process.
struct ProcessInfo {
    int pid = 0;
    int ppid = 0;
    std::string comm;               // the kernel's name of the process (at most 15 bytes)
    std::string exe;                // the program file; empty when it cannot be read
    std::vector<std::string> argv;  // the command line
    std::string cgroup;             // the text of /proc/<pid>/cgroup
    // From the environment: the desktop entry GIO started the process from, with the process
    // id GIO gave it (children inherit both; only the process of that id was started from the
    // entry), and a snap's name.
    std::string launchedDesktopFile;
    int launchedDesktopFilePid = 0;
    std::string snapName;
    std::string flatpakId;  // the [Application] name of the sandbox's /.flatpak-info
};

struct StatFields {
    std::string comm;
    int ppid = 0;
};
// The name and parent of /proc/<pid>/stat: "pid (comm) state ppid …". The name may hold blanks
// and parentheses; it ends at the last ")".
std::optional<StatFields> parseStat(std::string_view stat);

// The arguments of /proc/<pid>/cmdline (NUL-separated, usually NUL-terminated).
std::vector<std::string> splitCmdline(std::string_view cmdline);

// The desktop application id of a process that the desktop started in a scope of its own
// (".../app-<launcher>-<id>-<random>.scope" or ".../app-<launcher>-<id>@<random>.service", the
// launcher part optional, "-" in the id escaped as "\x2d"); nothing for any other process.
std::optional<std::string> appIdFromCgroup(std::string_view cgroup);

// The value of `key` in a NUL-separated environment block (/proc/<pid>/environ).
std::optional<std::string> environValue(std::string_view environ, std::string_view key);

// The app id ("name" of the [Application] group) of a Flatpak sandbox's /.flatpak-info.
std::optional<std::string> flatpakAppId(std::string_view info);

// The snap's name of a process in a snap's scope or service (".../snap.<name>.<app>….scope").
std::optional<std::string> snapNameFromCgroup(std::string_view cgroup);

// Interpreters, whose name says nothing of the script they run.
bool isInterpreter(std::string_view name);

// The name to show for a process: its program file's or an argument's base name where the
// kernel's name is a cut-off start of it (names are cut to 15 bytes), else the kernel's name.
// For an interpreter, the base name of the script it runs; for a program run from memory
// ("memfd:…"), the base name of its first argument; each when there is one.
std::string programName(std::string_view comm, std::string_view exe,
                        const std::vector<std::string>& argv);

// Shells, xdg-open, gio, gio-launch-desktop, flatpak-spawn, bwrap, env, the desktops' openers
// (kde-open, kioclient, exo-open and the like), Python's webbrowser module, the desktop portals
// and the program's own launcher: the processes between a program and the link it opens.
bool isHelper(std::string_view name);

using ProcessReader = std::function<std::optional<ProcessInfo>(int pid)>;

// Reads /proc/<pid> (under `procRoot`); nothing when the process is gone.
std::optional<ProcessInfo> readProcess(int pid, const std::string& procRoot = "/proc");

// The name of the application a process belongs to: its desktop app scope's id, its Flatpak app
// id, its snap's name, the desktop entry GIO started it from (the id, without ".desktop"), else
// its program name.
std::string applicationName(const ProcessInfo& process);

// The opener of process `pid`: the application name of the first ancestor that is no helper.
// Nothing when the walk reaches the system's or the session's service manager without one (a link
// from a service, or through a portal from a program it does not name), or `pid`'s own app scope
// when it has one.
std::optional<std::string> findOpener(int pid, const ProcessReader& read);

// The opener of this process, from /proc.
std::optional<std::string> findOwnOpener();

}  // namespace fw::opener
