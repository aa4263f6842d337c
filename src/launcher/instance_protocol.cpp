/*
 * Hands the arguments of a newly started program to an instance already running for the same user,
 * over a Unix stream socket, and reads back its acknowledgement. handOverArguments cuts the list
 * into runs that fit one message, encodes each as JSON with a deadline, and passes it to
 * forwardUntil, which checks the folder, connects, checks the peer's user, sends one frame and
 * parses one reply. Both sides find each other only through the folder that socketDirectory
 * derives from the environment, so they must see the same variables. The lock file in that folder
 * decides which process is the main instance.
 */
#include "launcher/instance_protocol.h"

#include "launcher/json_text.h"
#include "launcher/unique_fd.h"
#include "launcher/unix_address.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

namespace fw::instance {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno at the moment of the call, so it has to come before anything else that can set
// errno; a caller that holds the code elsewhere stores it in errno first.
std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is worked out again in each round, so that signals interrupting poll() do
        // not stretch the wait. The cast truncates: with 0.9 ms left the count is 0 and the wait
        // ends without polling.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd pfd{fd, events, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
        // poll() also returns a positive count for an error or a hang-up. That counts as ready
        // here, and the send or receive that follows reports what happened.
        if (rc > 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Returns true only once every byte is written; send() may take part of the data, and the loop
// goes on from there. The deadline covers the whole of it, not each piece.
bool sendAll(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it the
        // SIGPIPE signal would by default end the program.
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

// How a receive ended when it did not get everything.
enum class Ended { timedOut, closed, broken };

// False when the deadline passed, the peer closed or the connection broke (then errno says
// how); `ended` says which.
bool receiveExactly(int fd, char* out, std::size_t size, Clock::time_point deadline,
                    Ended* ended = nullptr) {
    // A size of 0 succeeds at once, without looking at the deadline, so a reply with an empty body
    // is read like others.
    std::size_t got = 0;
    const auto end = [&](Ended how) {
        if (ended) {
            *ended = how;
        }
        return false;
    };
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return end(Ended::timedOut);
        }
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        // At least one byte is asked for here, so 0 can only mean that the peer closed its side
        // before everything arrived.
        if (n == 0) {
            return end(Ended::closed);
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return end(Ended::broken);
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// A relative or unset HOME is passed over for the password database. The result is empty when that
// gives no absolute path either, or when the entry does not fit the buffer.
std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        // pw_dir points into the local buffer; the conversion to std::string copies it before the
        // buffer goes away.
        return found->pw_dir;
    }
    return {};
}

// Creates `path` and its missing parents, each private.
void makeFolders(const std::string& path) {
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a", "/a/b" and then
    // "/a/b/c". Results are ignored, since a folder that exists fails too and keeps its mode;
    // checkSocketDirectory afterwards tells whether the last one is usable.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

}  // namespace

// Takes the first absolute path among the runtime folder, the state folder and the home folder,
// and returns an empty string when there is none. Nothing is created or checked here.
std::string socketDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        return std::string(runtime) + "/forkwise";
    }
    // Not /tmp: there another user could make the folder first and take this user's links,
    // or keep the program from ever starting.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        return std::string(state) + "/forkwise";
    }
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/.local/state/forkwise";
}

// With no directory this would give "/instance" in the root folder, so checkSocketDirectory, which
// refuses an empty directory, has to succeed first. The same holds for lockPath.
std::string socketPath() {
    return socketDirectory() + "/instance";
}

std::string lockPath() {
    return socketDirectory() + "/instance.lock";
}

// `missing` is set only when the folder does not exist, which is how forwardUntil tells "no
// instance has run here" from a folder it must not use. `error` is filled in on each failure, that
// one included.
bool checkSocketDirectory(std::string& error, bool* missing) {
    if (missing) {
        *missing = false;
    }
    const std::string directory = socketDirectory();
    if (directory.empty()) {
        error =
            "there is neither a runtime folder ($XDG_RUNTIME_DIR) nor a home folder for "
            "the instance socket";
        return false;
    }
    struct stat info {};
    // lstat() looks at the last component itself; stat() would follow a symbolic link and describe
    // its target, and the link test below could not work.
    if (::lstat(directory.c_str(), &info) != 0) {
        if (missing) {
            *missing = errno == ENOENT;
        }
        error = errnoText(("cannot inspect " + directory).c_str());
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        error = directory + " is a symbolic link, not a folder of this user; it is not used";
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        error = directory + " is not a folder of this user (its owner is uid " +
                std::to_string(info.st_uid) + "); it is not used";
        return false;
    }
    // Only its owner can change its mode: a folder of ours is made private again.
    if ((info.st_mode & 0077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
        error = errnoText(("cannot make " + directory + " private").c_str());
        return false;
    }
    return true;
}

// Creating the folder reports nothing by itself: the check afterwards gives the verdict, both for
// a folder just made and for one that was there. The sending side does not call this, so looking
// for an instance leaves no folder behind.
bool ensureSocketDirectory(std::string& error) {
    const std::string directory = socketDirectory();
    if (!directory.empty()) {
        makeFolders(directory);
    }
    return checkSocketDirectory(error);
}

std::optional<SocketAddress> socketAddress(std::string& error) {
    // The plain path is used when it fits a socket address, whose path field is short (108 bytes
    // on Linux). No folder is opened then, and the descriptor in the result is empty.
    if (const std::optional<UnixAddress> address = unixAddress(socketPath())) {
        return SocketAddress{UniqueFd(), *address};
    }
    const std::string directory = socketDirectory();
    // O_PATH gives a handle that only names the folder, and O_NOFOLLOW refuses a symbolic link put
    // in its place.
    UniqueFd folder(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        error = errnoText(("cannot open " + directory).c_str());
        return std::nullopt;
    }
    // A path through the descriptor is short however deep the folder lies, for example
    // "/proc/self/fd/7/instance". It resolves only while that descriptor is open, so the caller
    // keeps the returned SocketAddress until it has finished with the address.
    const std::optional<UnixAddress> address =
        unixAddress("/proc/self/fd/" + std::to_string(folder.get()) + "/instance");
    if (!address) {
        error = "no socket address fits " + socketPath();
        return std::nullopt;
    }
    return SocketAddress{std::move(folder), *address};
}

// Processes on one machine share this clock, so a deadline taken from it means the same to the
// receiver, and setting the wall clock does not move it. 12 s and 345678901 ns give 12345.
std::int64_t monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Puts seven bytes before the payload: two magic bytes, the version and the length in four bytes,
// highest first. The payload must be shorter than 4 GiB for its length to fit.
std::string frame(const std::string& payload, std::uint8_t version) {
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.push_back(kMagic0);
    out.push_back(kMagic1);
    out.push_back(static_cast<char>(version));
    const auto length = static_cast<std::uint32_t>(payload.size());
    // The shifts 24, 16, 8 and 0 take out one byte each: a length of 300 is written as 00 00 01
    // 2C.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    out += payload;
    return out;
}

// `header` must hold the seven bytes that frame() writes. On false the outputs are untouched. The
// length is not limited here: the caller compares it with its own maximum before it allocates.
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
        // The cast to an unsigned byte matters where char is signed: a byte such as 0x80 would
        // otherwise be extended with ones and overwrite the higher bytes already read.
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
        // Adding 1000 keeps the leading zeros: 50 ms becomes "1050", then "050", then "05", so the
        // result is "0.05 s". The trimming loop stops because a fraction other than 0 has a digit
        // other than 0.
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += "." + digits;
    }
    return text + " s";
}

}  // namespace

// Writes a JSON array without blanks, "[]" for no arguments. messageRuns computes sizes from
// exactly this form, so a change of spacing here has to be matched there.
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

// `deadlineMs` is a time on the monotonicMs() clock, not a duration. An absent opener leaves its
// key out, while an empty one is written as an empty string.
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
            // Moves from the backslash to the last of the four digits; the loop's own increment
            // then goes past it. The 6 added below does the same for the second half of a pair.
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

// Empty parts are left out, so plain success is {"ok":true}. The numbers in "discarded" are
// positions in the argument list of the message being answered. parseReply reads this form back.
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

// The reply is reset first, so nothing of an earlier one remains, but after a failure it may be
// partly filled and should not be used.
bool parseReply(std::string_view json, Reply& reply, std::string& error) {
    reply = Reply{};
    JsonReader reader(json);
    // Without this an object lacking "ok", such as {}, would look like a refusal by the instance
    // rather than a reply that cannot be understood.
    bool sawOk = false;
    auto bad = [&]() {
        // At most 200 bytes are quoted, with control characters escaped, because the message ends
        // up on the user's terminal.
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
                        // The range is tested before the cast, since converting a double that does
                        // not fit the integer type is undefined. The starting value of -1 is
                        // itself out of range.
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
                // The value of an unknown key is skipped, so a reply carrying additional fields is
                // still understood.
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
    // Backslashes pass unchanged and the escapes are printable ASCII, so running the result
    // through again alters nothing. forwardUntil depends on this when it escapes the error of a
    // version 1 reply twice.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Past the end this yields 0, which matches none of the sequences below, so a character
        // cut off at the end is copied byte by byte.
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
            // A C1 control is two bytes in UTF-8 and its second byte equals its code: C2 85
            // becomes \x85, and the index then moves over that second byte. A single control byte
            // such as 1B becomes \x1B.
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
    // Nothing is sent before both the folder and the one who listens in it are known to be
    // this user's: another user's socket would take the links and acknowledge them.
    bool missing = false;
    if (!checkSocketDirectory(error, &missing)) {
        // A folder that does not exist means that nobody can be listening, so the caller may go on
        // as if alone. A folder that exists but fails the check is an error instead.
        return missing ? ForwardResult::noInstance : ForwardResult::failed;
    }
    // Has to outlive the connect() calls below: it may own the folder descriptor through which the
    // address resolves.
    const std::optional<SocketAddress> socket = socketAddress(error);
    if (!socket) {
        return ForwardResult::failed;
    }
    const UnixAddress* const address = &socket->address;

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
        // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody
        // listens on it, as after an instance that ended without removing it.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return ForwardResult::noInstance;
        }
        if (errno == EINPROGRESS) {
            // A connection in progress is decided once the socket becomes writable, and SO_ERROR
            // then holds the outcome, 0 for success. That code does not arrive in errno, so it is
            // stored there before errnoText reads it.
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
    // For the connecting side, SO_PEERCRED names the user of the process that made the socket
    // listen. The test has to stay before sendAll, since links once sent cannot be taken back.
    ucred server{};
    socklen_t serverSize = sizeof(server);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &serverSize) != 0) {
        error = errnoText(("cannot learn who listens on " + path).c_str());
        return ForwardResult::failed;
    }
    if (server.uid != ::getuid()) {
        error = path + " is served by another user (uid " + std::to_string(server.uid) +
                "); nothing was sent to it";
        return ForwardResult::failed;
    }
    // An instance that refuses a message (one too large, say) answers before it has read it
    // all and closes: its answer is read even when sending broke off.
    const bool sent = sendAll(fd, frame(payload), deadline);
    // Kept because the receive below can overwrite errno before the message about the failed send
    // is built.
    const int sendError = errno;
    char header[kHeaderSize];
    std::uint32_t length = 0;
    std::uint8_t version = 0;
    Ended ended = Ended::timedOut;
    // After a failed send an answer is either there already or not coming, so it gets at most 100
    // ms more. When sending ran out of time the deadline is the earlier of the two, and nothing
    // further is waited for.
    const auto replyDeadline =
        sent ? deadline : std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
    if (!receiveExactly(fd, header, sizeof(header), replyDeadline, &ended)) {
        if (!sent) {
            errno = sendError;
            error =
                Clock::now() >= deadline
                    ? "the running instance did not take the message within " + secondsText(timeout)
                    : errnoText(
                          "the running instance broke the connection before it took "
                          "the message");
        } else if (ended == Ended::broken) {
            error = errnoText(
                "the running instance broke the connection before it acknowledged the links");
        } else {
            error = ended == Ended::closed
                        ? "the running instance closed the connection without an acknowledgement"
                        : noAnswer;
        }
        return ForwardResult::failed;
    }
    // The length comes from the other side, so it is held against kMaxReply before a buffer of
    // that size is allocated.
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
    // A version 1 reply is plain text, not JSON: exactly kAckOk means success, and other text is
    // the reason for the refusal. It cannot list discarded arguments.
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
    // The timeout becomes one fixed point in time here, so connecting, sending and waiting for the
    // reply share it instead of having it once each.
    return forwardUntil(payload, error, Clock::now() + timeout, timeout, reply);
}

namespace {

// Consecutive runs of `args`, [first, second), each of which fits one message.
std::vector<std::pair<std::size_t, std::size_t>> messageRuns(
    const std::vector<std::string>& args, const std::optional<std::string>& opener) {
    // Measures what surrounds the arguments, with the longest deadline a positive number can have
    // (19 digits), so the real message cannot turn out longer than planned.
    const std::size_t frameOfNone =
        encodeArgumentsMessage({}, std::numeric_limits<std::int64_t>::max(), opener).size();
    // When the opener alone fills a message the room is 0, and each argument then gets a run of
    // its own.
    const std::size_t room = kMaxPayload > frameOfNone ? kMaxPayload - frameOfNone : 0;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t first = 0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The text without the array's brackets, with its comma.
        const std::size_t size = encodeArguments({args[i]}).size() - 1;
        // With room for 10 and sizes 6, 6 and 3, the second argument would make 12, so the runs
        // are [0, 1) and [1, 3). Testing `i > first` avoids empty runs: an argument too large for
        // a message still forms a run by itself.
        if (i > first && used + size > room) {
            runs.emplace_back(first, i);
            first = i;
            used = 0;
        }
        used += size;
    }
    // Closes the last run. For an empty list it is the only one, [0, 0), so a message without
    // arguments is still sent.
    runs.emplace_back(first, args.size());
    return runs;
}

}  // namespace

int handOverArguments(const std::vector<std::string>& args,
                      std::chrono::milliseconds waitForListener,
                      const std::optional<std::string>& opener) {
    // A list too long for one message goes in several, each acknowledged once its links are
    // stored; each message has the whole time a single one has.
    const auto runs = messageRuns(args, opener);
    std::size_t discarded = 0;
    // The result is 0 when the links were handed over, 2 when the instance discarded all of them,
    // 1 after a failure already reported on stderr, and -1 when nobody listens and the caller did
    // not want to wait.
    for (const auto& run : runs) {
        // Plain names: the failure lambda below takes `first`.
        const std::size_t first = run.first;
        const std::size_t last = run.second;
        const std::vector<std::string> part(args.begin() + static_cast<std::ptrdiff_t>(first),
                                            args.begin() + static_cast<std::ptrdiff_t>(last));
        const auto start = Clock::now();
        // Built once, before the retries: the deadline inside the message and the one given to
        // forwardUntil both count from here, so time spent waiting for a listener is taken from
        // the same allowance.
        const std::string message =
            encodeArgumentsMessage(part, monotonicMs() + kReplyTimeout.count(), opener);
        const auto failed = [&](const std::string& why) {
            std::fprintf(stderr, "forkwise: could not hand the links to the running instance: %s\n",
                         why.c_str());
            if (first > 0) {
                std::fprintf(stderr,
                             "forkwise: the first %zu of the %zu arguments were handed over\n",
                             first, args.size());
            }
            return 1;
        };
        for (bool delivered = false; !delivered;) {
            std::string error;
            Reply reply;
            switch (forwardUntil(message, error, start + kReplyTimeout, kReplyTimeout, &reply)) {
                case ForwardResult::delivered:
                    for (const std::size_t index : reply.discarded) {
                        // The indexes count within this message's part, not within `args`. One
                        // outside the part is ignored, as it comes from the other process.
                        if (index < part.size()) {
                            ++discarded;
                            std::fprintf(stderr, "Discarding %s\n",
                                         escapeControlCharacters(part[index]).c_str());
                        }
                    }
                    delivered = true;
                    // Inside the switch, `continue` goes to the loop's condition and so ends the
                    // retries, while the `break` for noInstance leaves only the switch and reaches
                    // the waiting code below.
                    continue;
                case ForwardResult::failed:
                    return failed(error);
                case ForwardResult::noInstance:
                    break;
            }
            // Earlier runs were already acknowledged, so -1 would be wrong here: a caller that
            // then opened all the arguments itself would open those twice.
            if (first > 0) {
                return failed("it has ended");
            }
            if (Clock::now() - start >= waitForListener) {
                // A wait of 0 asks once and leaves it to the caller to act on finding nobody. With
                // a longer wait the attempt is repeated every 20 ms, and running out of time is an
                // error.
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
    // A caller that handed over nothing usable is not told that all went well.
    return !args.empty() && discarded >= args.size() ? 2 : 0;
}

// Returns the descriptor that holds the lock; closing it gives the lock up, so the main instance
// keeps it open as long as it runs. When another process holds the lock the result is -1 with
// `error` left as it was, so the caller passes it in empty to tell this from a failure.
int tryLockMainInstance(std::string& error) {
    const std::string path = lockPath();
    // The folder must exist already, since O_CREAT makes only the file. O_CLOEXEC keeps the
    // descriptor out of programs started from here, which would otherwise hold the lock after this
    // process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errnoText(("cannot open " + path).c_str());
        return -1;
    }
    // A lock file another user planted could be held by them forever.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        error = path + " is not a file of this user; it is not used";
        ::close(fd);
        return -1;
    }
    // LOCK_NB makes a lock held elsewhere return EWOULDBLOCK at once instead of waiting until its
    // holder ends.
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
