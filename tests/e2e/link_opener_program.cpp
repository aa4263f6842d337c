// A program that opens a link the way desktop programs do: through a shell that runs an
// xdg-open-like helper script, which starts the browser. Usage:
//   fw-link-opener HELPER BROWSER LINK
// Exits with the helper's exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: fw-link-opener HELPER BROWSER LINK\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        // Two commands, so that no shell replaces itself with the last one.
        ::execl("/bin/sh", "sh", "-c", "\"$0\" \"$1\" \"$2\"; exit $?", argv[1], argv[2], argv[3],
                static_cast<char*>(nullptr));
        std::perror("exec /bin/sh");
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        std::perror("waitpid");
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
