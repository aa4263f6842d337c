// A program that opens a link the way desktop programs do: through a shell that runs an
// opener (xdg-open, gio open, a helper script of the test's), which starts the browser. Usage:
//   fw-link-opener COMMAND [ARGUMENT...]
// Exits with the command's exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: fw-link-opener COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        // Two commands, so that no shell replaces itself with the last one.
        std::vector<char*> shell = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                                    const_cast<char*>("\"$@\"; exit $?"), const_cast<char*>("sh")};
        shell.insert(shell.end(), argv + 1, argv + argc);
        shell.push_back(nullptr);
        ::execv("/bin/sh", shell.data());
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
