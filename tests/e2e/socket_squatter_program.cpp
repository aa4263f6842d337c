// Another user's program that listens where forkwise's instance socket may be, keeps whatever
// reaches it and acknowledges it as the running instance would.
//   fw-socket-squatter FOLDER RECORD UID make-folder|bind-then-become
// make-folder: becomes UID, then makes FOLDER (when missing) and listens in it.
// bind-then-become: binds in FOLDER as started, then becomes UID and listens, so that the
// socket's credentials are UID's although the folder is not.
// Prints "listening" once it listens; appends every message it receives to RECORD.

#include "launcher/instance_protocol.h"
#include "launcher/unique_fd.h"
#include "launcher/unix_address.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool become(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// Reads what one peer sends within two seconds, however it is framed.
std::string readAll(int fd) {
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string in;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return in;
        }
        in.append(buffer, static_cast<std::size_t>(n));
        std::uint32_t length = 0;
        if (in.size() >= fw::instance::kHeaderSize &&
            fw::instance::parseHeader(in.data(), length) &&
            in.size() >= fw::instance::kHeaderSize + length) {
            return in;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: fw-socket-squatter FOLDER RECORD UID make-folder|bind-then-become\n",
                   stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const auto uid = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
    const bool makeFolder = std::strcmp(argv[4], "make-folder") == 0;
    const fw::UniqueFd record(::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!record.valid() || (makeFolder && !become(uid))) {
        std::perror("fw-socket-squatter");
        return 1;
    }
    if (makeFolder && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror("fw-socket-squatter: mkdir");
        return 1;
    }
    const std::string path = folder + "/instance";
    ::unlink(path.c_str());
    const fw::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::optional<fw::UnixAddress> address = fw::unixAddress(path);
    if (!listener.valid() || !address ||
        ::bind(listener.get(), address->get(), address->size) != 0 ||
        (!makeFolder && !become(uid)) || ::listen(listener.get(), 16) != 0) {
        std::perror("fw-socket-squatter: listen");
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    for (;;) {
        const fw::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
        if (!peer.valid()) {
            continue;
        }
        const std::string message = readAll(peer.get());
        [[maybe_unused]] const ssize_t kept = ::write(record.get(), message.data(), message.size());
        const std::string reply = fw::instance::frame(fw::instance::kAckOk);
        ::send(peer.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}
