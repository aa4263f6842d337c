#include "launcher/opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <iterator>
#include <sstream>

namespace fw::opener {

namespace {

// Far more than any real chain of helpers; a loop in a made-up process table ends here.
constexpr int kMaxDepth = 32;

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Turns only `\x2d` back into "-"; any other escape stays as written. The match is four characters
// long, so `i` skips three and the loop's own step takes the fourth.
std::string unescapeUnit(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "\\x2d") {
            out += '-';
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Example: `app-x-my\x2dapp-77.scope` loses its prefix and suffix, then the random part after the
// last "-", then the launcher up to the first "-", which leaves `my\x2dapp` and so "my-app".
// Unescaping has to come last, or the dash of the id would be taken for a separator.
std::optional<std::string> appIdFromUnit(std::string_view unit) {
    constexpr std::string_view prefix = "app-";
    if (unit.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    std::string_view body = unit.substr(prefix.size());
    if (body.ends_with(".scope")) {
        body.remove_suffix(6);
        const std::size_t dash = body.rfind('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;  // no random part: not a name the desktop gave
        }
        body = body.substr(0, dash);
    } else if (body.ends_with(".service")) {
        body.remove_suffix(8);
        // Without an "@", `find` gives `npos` and the whole body is kept.
        body = body.substr(0, body.find('@'));
    } else {
        return std::nullopt;
    }
    // What is left is "<launcher>-<id>" or "<id>"; a "-" of the id itself is escaped.
    if (const std::size_t dash = body.find('-'); dash != std::string_view::npos) {
        body = body.substr(dash + 1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    return unescapeUnit(body);
}

// The parts of a /proc text between `separator`s (lines, or the NUL-ended arguments and
// environment entries); a last separator ends the last part rather than starting an empty one.
template <typename Visit>
void forEachPart(std::string_view text, char separator, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// The unit names of a cgroup text: the last part of each line's "hierarchy:controllers:path".
template <typename Visit>
std::optional<std::string> firstUnit(std::string_view cgroup, Visit visit) {
    std::optional<std::string> found;
    forEachPart(cgroup, '\n', [&](std::string_view line) {
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (!found && second != std::string_view::npos) {
            found = visit(baseName(line.substr(second + 1)));
        }
    });
    return found;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// The script an interpreter runs, from its arguments after the interpreter's own: the first
// that is no option ("-m module" names the module); nothing for code given inline.
std::optional<std::string> scriptName(const std::vector<std::string>& argv) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "-m" && i + 1 < argv.size()) {
            return argv[i + 1];
        }
        if (arg == "-c" || arg == "-e" || arg == "--eval") {
            return std::nullopt;
        }
        if (!arg.empty() && arg[0] != '-' && !baseName(arg).empty()) {
            return std::string(baseName(arg));
        }
    }
    return std::nullopt;
}

// What can be read of `path`; empty when it cannot be opened. A process that ends while it is
// read makes its /proc files fail with ESRCH, which a stream would raise as an exception: the
// walk then takes what was read and never ends the launcher over it.
std::string readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<StatFields> parseStat(std::string_view stat) {
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    StatFields fields;
    fields.comm = std::string(stat.substr(open + 1, close - open - 1));
    // ") S 1234 …": the state, then the parent's id.
    std::istringstream rest{std::string(stat.substr(close + 1))};
    std::string state;
    // Read into a wider type so that the range can be checked before narrowing to int.
    long long ppid = -1;
    if (!(rest >> state >> ppid) || ppid < 0 || ppid > INT_MAX) {
        return std::nullopt;
    }
    fields.ppid = static_cast<int>(ppid);
    return fields;
}

std::vector<std::string> splitCmdline(std::string_view cmdline) {
    std::vector<std::string> argv;
    forEachPart(cmdline, '\0', [&](std::string_view arg) { argv.emplace_back(arg); });
    return argv;
}

std::optional<std::string> appIdFromCgroup(std::string_view cgroup) {
    return firstUnit(cgroup, appIdFromUnit);
}

std::optional<std::string> snapNameFromCgroup(std::string_view cgroup) {
    return firstUnit(cgroup, [](std::string_view unit) -> std::optional<std::string> {
        constexpr std::string_view prefix = "snap.";
        if (!unit.starts_with(prefix) ||
            !(unit.ends_with(".scope") || unit.ends_with(".service"))) {
            return std::nullopt;
        }
        const std::string_view rest = unit.substr(prefix.size());
        const std::size_t dot = rest.find('.');
        // "<name>.<app>…": a unit of the snap's name alone is no snap's own.
        if (dot == 0 || dot == std::string_view::npos ||
            rest.find('.', dot + 1) == std::string_view::npos) {
            return std::nullopt;
        }
        return std::string(rest.substr(0, dot));
    });
}

std::optional<std::string> environValue(std::string_view environ, std::string_view key) {
    std::optional<std::string> value;
    forEachPart(environ, '\0', [&](std::string_view entry) {
        if (!value && entry.size() > key.size() && entry.starts_with(key) &&
            entry[key.size()] == '=') {
            value = std::string(entry.substr(key.size() + 1));
        }
    });
    return value;
}

std::optional<std::string> flatpakAppId(std::string_view info) {
    std::optional<std::string> id;
    bool inApplication = false;
    forEachPart(info, '\n', [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.starts_with('[')) {
            inApplication = line == "[Application]";
            return;
        }
        const std::size_t equals = line.find('=');
        if (inApplication && !id && equals != std::string_view::npos &&
            trimmed(line.substr(0, equals)) == "name") {
            if (const std::string_view value = trimmed(line.substr(equals + 1)); !value.empty()) {
                id = std::string(value);
            }
        }
    });
    return id;
}

bool isInterpreter(std::string_view name) {
    // "python3.11", "perl5.36", "lua5.4": the version does not matter.
    while (!name.empty() &&
           (std::isdigit(static_cast<unsigned char>(name.back())) != 0 || name.back() == '.')) {
        name.remove_suffix(1);
    }
    static constexpr auto kInterpreters = std::to_array<std::string_view>({
        "python", "pypy", "perl",   "ruby",    "node",      "nodejs", "deno",
        "bun",    "php",  "lua",    "luajit",  "tclsh",     "wish",   "gjs",
        "java",   "mono", "dotnet", "Rscript", "osascript",
    });
    return std::find(kInterpreters.begin(), kInterpreters.end(), name) != kInterpreters.end();
}

std::string programName(std::string_view comm, std::string_view exe,
                        const std::vector<std::string>& argv) {
    std::string_view file = exe;
    if (file.ends_with(" (deleted)")) {
        file.remove_suffix(10);
    }
    std::vector<std::string_view> candidates{baseName(file)};
    for (const std::string& arg : argv) {
        candidates.push_back(baseName(arg));
    }
    std::string name(comm);
    for (const std::string_view candidate : candidates) {
        if (!comm.empty() && candidate.size() > comm.size() && candidate.starts_with(comm)) {
            name = candidate;
            break;
        }
    }
    if (isInterpreter(name)) {
        return scriptName(argv).value_or(name);
    }
    constexpr std::string_view memfd = "memfd:";
    if (name.starts_with(memfd) || baseName(file).starts_with(memfd)) {
        // Run from memory: the program names itself in its first argument, if anywhere.
        if (!argv.empty() && !baseName(argv[0]).empty() && !baseName(argv[0]).starts_with(memfd)) {
            return std::string(baseName(argv[0]));
        }
        if (name.starts_with(memfd) && name.size() > memfd.size()) {
            return name.substr(memfd.size());
        }
    }
    return name;
}

std::string applicationName(const ProcessInfo& process) {
    if (std::optional<std::string> appId = appIdFromCgroup(process.cgroup)) {
        return *appId;
    }
    if (!process.flatpakId.empty()) {
        return process.flatpakId;
    }
    if (std::optional<std::string> snap = snapNameFromCgroup(process.cgroup)) {
        return *snap;
    }
    if (!process.snapName.empty()) {
        return process.snapName;
    }
    if (process.launchedDesktopFilePid == process.pid) {
        std::string_view id = baseName(process.launchedDesktopFile);
        if (id.ends_with(".desktop")) {
            id.remove_suffix(8);
        }
        if (!id.empty()) {
            return std::string(id);
        }
    }
    return programName(process.comm, process.exe, process.argv);
}

bool isHelper(std::string_view name) {
    static constexpr auto kHelpers = std::to_array<std::string_view>({
        "sh",
        "bash",
        "dash",
        "zsh",
        "fish",
        "ksh",
        "mksh",
        "tcsh",
        "csh",
        "busybox",
        "env",
        "xdg-open",
        "gio",
        "gio-launch-desktop",
        "flatpak-spawn",
        "bwrap",
        // The desktops' own openers and launchers, which carry a link from the program that
        // asked for it.
        "kde-open",
        "kde-open5",
        "kde-open6",
        "kioclient",
        "kioclient5",
        "kioclient6",
        "kioexec",
        "kdeinit5",
        "klauncher",
        "exo-open",
        "exo-helper-2",
        "xfce4-mime-helper",
        // Python's opener, run as "python3 -m webbrowser <link>".
        "webbrowser",
        "xdg-desktop-portal",
        "xdg-desktop-portal-kde",
        "xdg-desktop-portal-gnome",
        "xdg-desktop-portal-gtk",
        "xdg-desktop-portal-wlr",
        "forkwise",
        "forkwise-app",
    });
    return std::find(kHelpers.begin(), kHelpers.end(), name) != kHelpers.end();
}

std::optional<ProcessInfo> readProcess(int pid, const std::string& procRoot) {
    const std::string dir = procRoot + '/' + std::to_string(pid);
    const std::optional<StatFields> stat = parseStat(readFile(dir + "/stat"));
    if (!stat) {
        return std::nullopt;
    }
    ProcessInfo info;
    info.pid = pid;
    info.ppid = stat->ppid;
    info.comm = stat->comm;
    info.argv = splitCmdline(readFile(dir + "/cmdline"));
    info.cgroup = readFile(dir + "/cgroup");
    // Readable for the user's own processes only; others keep these empty.
    const std::string environ = readFile(dir + "/environ");
    info.launchedDesktopFile = environValue(environ, "GIO_LAUNCHED_DESKTOP_FILE").value_or("");
    const std::string launchedPid =
        environValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID").value_or("");
    std::from_chars(launchedPid.data(), launchedPid.data() + launchedPid.size(),
                    info.launchedDesktopFilePid);
    info.snapName = environValue(environ, "SNAP_NAME").value_or("");
    info.flatpakId = flatpakAppId(readFile(dir + "/root/.flatpak-info")).value_or("");
    char exe[PATH_MAX];
    const std::string link = dir + "/exe";
    if (const ssize_t n = ::readlink(link.c_str(), exe, sizeof(exe) - 1); n > 0) {
        info.exe.assign(exe, static_cast<std::size_t>(n));
    }
    return info;
}

std::optional<std::string> findOpener(int pid, const ProcessReader& read) {
    const std::optional<ProcessInfo> self = read(pid);
    if (!self) {
        return std::nullopt;
    }
    int next = self->ppid;
    for (int depth = 0; depth < kMaxDepth && next > 1; ++depth) {
        const std::optional<ProcessInfo> process = read(next);
        if (!process) {
            break;
        }
        const std::string name = programName(process->comm, process->exe, process->argv);
        if (isHelper(name) || isHelper(process->comm)) {
            next = process->ppid;
            continue;
        }
        if (name == "systemd" || name == "init") {
            break;  // started by a service manager, not by a program
        }
        const std::string app = applicationName(*process);
        return app.empty() ? std::nullopt : std::optional(app);
    }
    return appIdFromCgroup(self->cgroup);
}

std::optional<std::string> findOwnOpener() {
    // The lambda lets the default `procRoot` apply, since a `ProcessReader` takes the pid alone.
    return findOpener(static_cast<int>(::getpid()), [](int pid) { return readProcess(pid); });
}

}  // namespace fw::opener
