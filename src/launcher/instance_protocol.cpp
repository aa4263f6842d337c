#include "launcher/instance_protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fw::instance {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd pfd{fd, events, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (rc > 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool sendAll(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveExactly(int fd, char* out, std::size_t size, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Length of the valid UTF-8 sequence starting at `s`, or 0.
std::size_t utf8Sequence(const unsigned char* s, std::size_t left) {
    const unsigned char c = s[0];
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2;
        codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (s[i] & 0x3F);
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string socketDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        return std::string(runtime) + "/forkwise";
    }
    return "/tmp/forkwise-" + std::to_string(::getuid());
}

std::string socketPath() {
    return socketDirectory() + "/instance";
}

std::string lockPath() {
    return socketDirectory() + "/instance.lock";
}

bool ensureSocketDirectory(std::string& error) {
    const std::string directory = socketDirectory();
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errnoText(("cannot create " + directory).c_str());
        return false;
    }
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0) {
        error = errnoText(("cannot inspect " + directory).c_str());
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        error = directory + " is not a folder of this user";
        return false;
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
        error = errnoText(("cannot make " + directory + " private").c_str());
        return false;
    }
    return true;
}

std::string frame(const std::string& payload) {
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.push_back(kMagic0);
    out.push_back(kMagic1);
    out.push_back(static_cast<char>(kVersion));
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    out += payload;
    return out;
}

bool parseHeader(const char* header, std::uint32_t& length) {
    if (header[0] != kMagic0 || header[1] != kMagic1 ||
        static_cast<std::uint8_t>(header[2]) != kVersion) {
        return false;
    }
    length = 0;
    for (int i = 3; i < 7; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(header[i]);
    }
    return true;
}

std::string encodeArguments(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t a = 0; a < args.size(); ++a) {
        if (a > 0) {
            out.push_back(',');
        }
        out.push_back('"');
        const auto* s = reinterpret_cast<const unsigned char*>(args[a].data());
        const std::size_t size = args[a].size();
        for (std::size_t i = 0; i < size;) {
            const unsigned char c = s[i];
            if (c == '"' || c == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
                ++i;
            } else if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
                ++i;
            } else if (const std::size_t length = utf8Sequence(s + i, size - i); length > 0) {
                out.append(reinterpret_cast<const char*>(s + i), length);
                i += length;
            } else {
                out += "\xEF\xBF\xBD";
                ++i;
            }
        }
        out.push_back('"');
    }
    out.push_back(']');
    return out;
}

ForwardResult forward(const std::string& payload, std::string& error,
                      std::chrono::milliseconds timeout) {
    const std::string path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        error = "socket path too long: " + path;
        return ForwardResult::failed;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText("socket");
        return ForwardResult::failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return ForwardResult::noInstance;
        }
        error = errnoText(("cannot connect to " + path).c_str());
        return ForwardResult::failed;
    }
    const auto deadline = Clock::now() + timeout;
    if (!sendAll(fd, frame(payload), deadline)) {
        error = "the running instance did not take the message";
        return ForwardResult::failed;
    }
    char header[kHeaderSize];
    std::uint32_t length = 0;
    if (!receiveExactly(fd, header, sizeof(header), deadline) || !parseHeader(header, length) ||
        length > 4096) {
        error = "no acknowledgement from the running instance within " +
                std::to_string(timeout.count() / 1000) + " s";
        return ForwardResult::failed;
    }
    std::string reply(length, '\0');
    if (!receiveExactly(fd, reply.data(), length, deadline)) {
        error = "incomplete acknowledgement from the running instance";
        return ForwardResult::failed;
    }
    if (reply != kAckOk) {
        error = "the running instance refused the message: " + reply;
        return ForwardResult::failed;
    }
    return ForwardResult::delivered;
}

int tryLockMainInstance(std::string& error) {
    const std::string path = lockPath();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errnoText(("cannot open " + path).c_str());
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = errnoText(("cannot lock " + path).c_str());
        }
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace fw::instance
