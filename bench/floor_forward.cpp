// The floor for a forwarding start: a program that only connects to the instance socket, sends
// the bytes a forwarding start sends and waits for the same reply.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const std::string path = argv[1];
    const std::string payload = std::string("[\"") + argv[2] + "\"]";
    std::string message = "FW\x01";
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        message.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    message += payload;

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return 1;
    }
    if (::send(fd, message.data(), message.size(), 0) != static_cast<ssize_t>(message.size())) {
        return 1;
    }
    char reply[64];
    std::size_t got = 0;
    while (got < 7 + 11) {
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, 0);
        if (n <= 0) {
            return 1;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return 0;
}
