// `forkwise`: hands its arguments to the running instance, or becomes it by executing
// forkwise-app beside this file. Links no Qt, so that a click reaches the running instance
// in a few milliseconds.

#include "launcher/instance_protocol.h"

#include <unistd.h>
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    switch (fw::instance::forward(fw::instance::encodeArguments(args), error)) {
        case fw::instance::ForwardResult::delivered:
            return 0;
        case fw::instance::ForwardResult::failed:
            std::fprintf(stderr, "forkwise: could not hand the links to the running instance: %s\n",
                         error.c_str());
            return 1;
        case fw::instance::ForwardResult::noInstance:
            break;  // nobody runs: become the main instance
    }

    const std::string app = appPath();
    std::vector<char*> appArgv;
    appArgv.push_back(const_cast<char*>(app.c_str()));
    for (int i = 1; i < argc; ++i) {
        appArgv.push_back(argv[i]);
    }
    appArgv.push_back(nullptr);
    ::execv(app.c_str(), appArgv.data());
    std::perror(("forkwise: cannot start " + app).c_str());
    return 127;
}
