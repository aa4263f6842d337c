#include "launcher/instance_protocol.h"

#include "launcher/json_text.h"
#include "launcher/unique_fd.h"
#include "launcher/unix_address.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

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

// False when the deadline passed or the peer closed (then `closed` is set).
bool receiveExactly(int fd, char* out, std::size_t size, Clock::time_point deadline,
                    bool* closed = nullptr) {
    std::size_t got = 0;
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n == 0) {
            if (closed) {
                *closed = true;
            }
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

std::int64_t monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string frame(const std::string& payload, std::uint8_t version) {
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.push_back(kMagic0);
    out.push_back(kMagic1);
    out.push_back(static_cast<char>(version));
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    out += payload;
    return out;
}

bool parseHeader(const char* header, std::uint32_t& length, std::uint8_t* version) {
    const auto received = static_cast<std::uint8_t>(header[2]);
    if (header[0] != kMagic0 || header[1] != kMagic1 || received < kOldestVersion ||
        received > kVersion) {
        return false;
    }
    if (version) {
        *version = received;
    }
    length = 0;
    for (int i = 3; i < 7; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(header[i]);
    }
    return true;
}

namespace {

using json::appendJsonString;
using json::JsonReader;

// "5 s", "0.25 s": what a timeout is called in messages.
std::string secondsText(std::chrono::milliseconds timeout) {
    const long long ms = timeout.count();
    std::string text = std::to_string(ms / 1000);
    if (const long long fraction = ms % 1000; fraction != 0) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += "." + digits;
    }
    return text + " s";
}

}  // namespace

std::string encodeArguments(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t a = 0; a < args.size(); ++a) {
        if (a > 0) {
            out.push_back(',');
        }
        appendJsonString(out, args[a]);
    }
    out.push_back(']');
    return out;
}

std::string encodeArgumentsMessage(const std::vector<std::string>& args, std::int64_t deadlineMs,
                                   const std::optional<std::string>& opener) {
    std::string message =
        "{\"arguments\":" + encodeArguments(args) + ",\"deadline\":" + std::to_string(deadlineMs);
    if (opener) {
        message += ",\"opener\":";
        appendJsonString(message, *opener);
    }
    return message + "}";
}

bool hasLoneSurrogateEscape(std::string_view json) {
    auto hex4 = [&](std::size_t at, unsigned& code) {
        if (at + 4 > json.size()) {
            return false;
        }
        code = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = json[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            code = (code << 4) | static_cast<unsigned>(digit);
        }
        return true;
    };
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < json.size()) {
            unsigned code = 0;
            if (json[i + 1] != 'u' || !hex4(i + 2, code)) {
                ++i;  // a two-character escape
                continue;
            }
            i += 5;
            if (code >= 0xDC00 && code <= 0xDFFF) {
                return true;  // a low half with no high half before it
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low = 0;
                if (i + 2 >= json.size() || json[i + 1] != '\\' || json[i + 2] != 'u' ||
                    !hex4(i + 3, low) || low < 0xDC00 || low > 0xDFFF) {
                    return true;
                }
                i += 6;
            }
        }
    }
    return false;
}

std::string encodeReply(const Reply& reply) {
    std::string out = reply.ok ? "{\"ok\":true" : "{\"ok\":false";
    if (!reply.error.empty()) {
        out += ",\"error\":";
        appendJsonString(out, reply.error);
    }
    if (!reply.discarded.empty()) {
        out += ",\"discarded\":[";
        for (std::size_t i = 0; i < reply.discarded.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            out += std::to_string(reply.discarded[i]);
        }
        out.push_back(']');
    }
    out.push_back('}');
    return out;
}

bool parseReply(std::string_view json, Reply& reply, std::string& error) {
    reply = Reply{};
    JsonReader reader(json);
    bool sawOk = false;
    auto bad = [&]() {
        error = "a reply that is not understood: " + escapeControlCharacters(json.substr(0, 200));
        return false;
    };
    if (!reader.consume('{')) {
        return bad();
    }
    if (!reader.consume('}')) {
        do {
            std::string key;
            if (!reader.readString(key) || !reader.consume(':')) {
                return bad();
            }
            if (key == "ok") {
                if (reader.readLiteral("true")) {
                    reply.ok = true;
                } else if (!reader.readLiteral("false")) {
                    return bad();
                }
                sawOk = true;
            } else if (key == "error") {
                if (!reader.readString(reply.error)) {
                    return bad();
                }
            } else if (key == "discarded") {
                if (!reader.consume('[')) {
                    return bad();
                }
                if (!reader.consume(']')) {
                    do {
                        double index = -1;
                        if (!reader.readNumber(index) || index < 0 || index > 1e9) {
                            return bad();
                        }
                        reply.discarded.push_back(static_cast<std::size_t>(index));
                    } while (reader.consume(','));
                    if (!reader.consume(']')) {
                        return bad();
                    }
                }
            } else if (!reader.skipValue()) {
                return bad();
            }
        } while (reader.consume(','));
        if (!reader.consume('}')) {
            return bad();
        }
    }
    if (!reader.atEnd() || !sawOk) {
        return bad();
    }
    return true;
}

std::string escapeControlCharacters(std::string_view text) {
    // The same escapes as the main instance's console lines, on UTF-8 bytes: C0 and C1
    // controls, DEL and the two Unicode line separators. Other bytes pass as they are.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F ||
                   (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F)) {
            const unsigned char code = byte == 0xC2 ? next(1) : byte;
            out += "\\x";
            out.push_back(hex[code >> 4]);
            out.push_back(hex[code & 0xF]);
            i += byte == 0xC2 ? 1 : 0;
        } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            out += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

namespace {

// forward() with an absolute deadline; `timeout` is how long the whole hand-over may take, as
// messages name it.
ForwardResult forwardUntil(const std::string& payload, std::string& error,
                           Clock::time_point deadline, std::chrono::milliseconds timeout,
                           Reply* reply) {
    const std::string path = socketPath();
    const std::optional<UnixAddress> address = unixAddress(path);
    if (!address) {
        error = "socket path too long: " + path;
        return ForwardResult::failed;
    }

    // Non-blocking, so that an instance whose backlog is full (it has stopped accepting)
    // cannot hold the start past its deadline.
    const UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.valid()) {
        error = errnoText("socket");
        return ForwardResult::failed;
    }
    const int fd = connection.get();

    const std::string noAnswer =
        "no acknowledgement from the running instance within " + secondsText(timeout);
    for (;;) {
        if (::connect(fd, address->get(), address->size) == 0) {
            break;
        }
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return ForwardResult::noInstance;
        }
        if (errno == EINPROGRESS) {
            int failure = 0;
            socklen_t size = sizeof(failure);
            if (!waitFor(fd, POLLOUT, deadline) ||
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) {
                error = noAnswer;
                return ForwardResult::failed;
            }
            if (failure == ECONNREFUSED) {
                return ForwardResult::noInstance;
            }
            if (failure != 0) {
                errno = failure;
                error = errnoText(("cannot connect to " + path).c_str());
                return ForwardResult::failed;
            }
            break;
        }
        if (errno != EAGAIN && errno != EINTR) {
            error = errnoText(("cannot connect to " + path).c_str());
            return ForwardResult::failed;
        }
        // The listener's backlog is full: try again shortly, until the deadline.
        if (Clock::now() >= deadline) {
            error = noAnswer;
            return ForwardResult::failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!sendAll(fd, frame(payload), deadline)) {
        error = "the running instance did not take the message within " + secondsText(timeout);
        return ForwardResult::failed;
    }
    char header[kHeaderSize];
    std::uint32_t length = 0;
    std::uint8_t version = 0;
    bool closed = false;
    if (!receiveExactly(fd, header, sizeof(header), deadline, &closed)) {
        error = closed ? "the running instance closed the connection without an acknowledgement"
                       : noAnswer;
        return ForwardResult::failed;
    }
    if (!parseHeader(header, length, &version) || length > kMaxReply) {
        error = "the running instance answered with something that is not a forkwise reply";
        return ForwardResult::failed;
    }
    std::string text(length, '\0');
    if (!receiveExactly(fd, text.data(), length, deadline)) {
        error = "incomplete acknowledgement from the running instance";
        return ForwardResult::failed;
    }
    Reply parsed;
    if (version == 1) {
        parsed.ok = text == kAckOk;
        if (!parsed.ok) {
            parsed.error = escapeControlCharacters(text);
        }
    } else if (!parseReply(text, parsed, error)) {
        return ForwardResult::failed;
    }
    if (!parsed.ok) {
        error = parsed.error.empty() ? "the running instance refused the message"
                                     : escapeControlCharacters(parsed.error);
        return ForwardResult::failed;
    }
    if (reply) {
        *reply = std::move(parsed);
    }
    return ForwardResult::delivered;
}

}  // namespace

ForwardResult forward(const std::string& payload, std::string& error,
                      std::chrono::milliseconds timeout, Reply* reply) {
    return forwardUntil(payload, error, Clock::now() + timeout, timeout, reply);
}

int handOverArguments(const std::vector<std::string>& args,
                      std::chrono::milliseconds waitForListener,
                      const std::optional<std::string>& opener) {
    const auto start = Clock::now();
    const std::int64_t deadline = monotonicMs() + kReplyTimeout.count();
    const std::string message = encodeArgumentsMessage(args, deadline, opener);
    for (;;) {
        std::string error;
        Reply reply;
        switch (forwardUntil(message, error, start + kReplyTimeout, kReplyTimeout, &reply)) {
            case ForwardResult::delivered:
                for (const std::size_t index : reply.discarded) {
                    if (index < args.size()) {
                        std::fprintf(stderr, "Discarding %s\n",
                                     escapeControlCharacters(args[index]).c_str());
                    }
                }
                // A caller that handed over nothing usable is not told that all went well.
                return !args.empty() && reply.discarded.size() >= args.size() ? 2 : 0;
            case ForwardResult::failed:
                std::fprintf(stderr,
                             "forkwise: could not hand the links to the running instance: %s\n",
                             error.c_str());
                return 1;
            case ForwardResult::noInstance:
                break;
        }
        if (Clock::now() - start >= waitForListener) {
            if (waitForListener.count() == 0) {
                return -1;
            }
            std::fprintf(stderr,
                         "forkwise: another instance is starting but does not accept "
                         "links\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
