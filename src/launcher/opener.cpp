#include "launcher/opener.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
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

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
    long long ppid = -1;
    if (!(rest >> state >> ppid) || ppid < 0 || ppid > INT_MAX) {
        return std::nullopt;
    }
    fields.ppid = static_cast<int>(ppid);
    return fields;
}

std::vector<std::string> splitCmdline(std::string_view cmdline) {
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string_view::npos) {
            end = cmdline.size();
        }
        argv.emplace_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    return argv;
}

std::optional<std::string> appIdFromCgroup(std::string_view cgroup) {
    std::size_t start = 0;
    while (start < cgroup.size()) {
        std::size_t end = cgroup.find('\n', start);
        if (end == std::string_view::npos) {
            end = cgroup.size();
        }
        const std::string_view line = cgroup.substr(start, end - start);
        start = end + 1;
        // "hierarchy:controllers:path".
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        if (auto id = appIdFromUnit(baseName(line.substr(second + 1)))) {
            return id;
        }
    }
    return std::nullopt;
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
    for (const std::string_view candidate : candidates) {
        if (!comm.empty() && candidate.size() > comm.size() && candidate.starts_with(comm)) {
            return std::string(candidate);
        }
    }
    return std::string(comm);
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
        if (std::optional<std::string> appId = appIdFromCgroup(process->cgroup)) {
            return appId;
        }
        return name.empty() ? std::nullopt : std::optional(name);
    }
    return appIdFromCgroup(self->cgroup);
}

std::optional<std::string> findOwnOpener() {
    return findOpener(static_cast<int>(::getpid()), [](int pid) { return readProcess(pid); });
}

}  // namespace fw::opener
