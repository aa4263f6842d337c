// `forkwise`: hands its arguments to the running instance, or becomes it by executing
// forkwise-app beside this file. Links no Qt, so that a click reaches the running instance
// in a few milliseconds.

#include "launcher/instance_protocol.h"
#include "launcher/opener.h"

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string appPath() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return "forkwise-app";
    }
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "forkwise-app";
}

constexpr const char* kStartHidden = "--hidden";

constexpr const char* kUsage =
    "Usage: forkwise [LINK...]\n"
    "Hands each http, https or file link to the running Forkwise, which runs the rules on it\n"
    "and stores it; starts Forkwise first when it is not running.\n"
    "\n"
    "  --hidden   when Forkwise starts, keep its window hidden in the tray\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when the links were handed over, 1 when they could not be, 2 when every\n"
    "argument was discarded because none is a link.\n";

void execApp(int argc, char** argv) {
    const std::string app = appPath();
    std::vector<char*> appArgv;
    appArgv.push_back(const_cast<char*>(app.c_str()));
    for (int i = 1; i < argc; ++i) {
        appArgv.push_back(argv[i]);
    }
    appArgv.push_back(nullptr);
    ::execv(app.c_str(), appArgv.data());
    std::perror(("forkwise: cannot start " + app).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The start of an "Open Link" window: forkwise-app checks it; it is never forwarded.
    if (!args.empty() && args.front() == "multi_window") {
        execApp(argc, argv);
        return 127;
    }
    // Answered here, so that asking never starts the program (and never becomes a link).
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("forkwise %s\n", FW_VERSION);
            return 0;
        }
    }

    // Not a link: said only to the program this start may become.
    std::vector<std::string> links = args;
    std::erase(links, std::string(kStartHidden));
    // Only links need to say where they came from.
    const std::optional<std::string> opener =
        links.empty() ? std::nullopt : fw::opener::findOwnOpener();
    if (const int code = fw::instance::handOverArguments(links, {}, opener); code >= 0) {
        return code;
    }
    // Nobody runs: become the main instance. It is this process still, with the same parents,
    // and finds the opener of its links itself.
    execApp(argc, argv);
    return 127;
}
