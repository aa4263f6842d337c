// `forkwise-native-host`: the program a browser starts for the Forkwise extension. It reads the
// extension's messages on standard input and hands each link to the running Forkwise (see
// launcher/native_messaging.h). Links no Qt, like the launcher.

#include "launcher/native_messaging.h"
#include "launcher/opener.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(
                "Usage: forkwise-native-host\n"
                "Started by a browser for the Forkwise extension (native messaging): reads\n"
                "length-prefixed JSON messages {\"url\": LINK, \"action\": \"open\" or \"ask\"} "
                "on\n"
                "standard input, hands each link to the running Forkwise and answers\n"
                "{\"stored\": true} or {\"stored\": false, \"error\": WHY} on standard output.\n"
                "Other arguments (the browser names the extension in them) are ignored.\n",
                stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("forkwise-native-host %s\n", FW_VERSION);
            return 0;
        }
    }
    // A browser that goes away closes our output: that is an error to report, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The browser started this program: it is the opener of every link it sends.
    return fw::native_messaging::serve(STDIN_FILENO, STDOUT_FILENO, fw::opener::findOwnOpener());
}
