/*
 * Runs the conversation between a browser and the running instance, strictly one message at a
 * time. serve reads a framed message, parseRequest turns its JSON into a request, handOver sends
 * that through the instance protocol, and the outcome goes back as one framed answer before the
 * next read. Errors travel as text: each step words its own reason, and encodeAnswer wraps it for
 * the extension. A bad message inside an intact frame is answered and the loop goes on; once the
 * framing is lost, the loop ends.
 */
#include "launcher/native_messaging.h"

#include "launcher/instance_protocol.h"
#include "launcher/json_text.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fw::native_messaging {

namespace {

// Ends most of parseRequest's errors, so that the extension's side sees the expected form next to
// what was wrong.
constexpr const char* kShape = R"({"url": text, "action": "open" or "ask"})";

// Reads exactly `size` bytes; how many it got before the input ended or failed.
std::size_t readFully(int fd, char* out, std::size_t size) {
    // A pipe may give fewer bytes than asked for, so reading goes on until the count is full. A
    // signal that interrupts the call is no end of input, hence the retry on EINTR.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Continues after a short write from where it stopped. The host ignores SIGPIPE, so a closed
// reader shows up here as a failed write and gives false.
bool writeFully(int fd, const char* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, data + sent, size - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Strict on purpose of the contract: unknown fields, repeated fields and trailing text are all
// refused with a reason. The fields may come in either order, and only "url" is required.
std::optional<Request> parseRequest(std::string_view text, std::string& error) {
    json::JsonReader reader(text);
    if (!reader.consume('{')) {
        // A second reader starts from the beginning to tell the two errors apart: "[1]" is valid
        // JSON of the wrong shape, while "[1" is not JSON.
        json::JsonReader whole(text);
        error = whole.skipValue() && whole.atEnd()
                    ? std::string("the message is not a JSON object ")
                    : std::string("the message is not valid JSON ");
        error += kShape;
        return std::nullopt;
    }
    Request request;
    bool sawUrl = false;
    bool sawAction = false;
    if (!reader.consume('}')) {
        do {
            std::string key;
            if (!reader.readString(key) || !reader.consume(':')) {
                error = std::string("the message is not valid JSON ") + kShape;
                return std::nullopt;
            }
            // Points at the flag of the field just named. It serves three ends: null means
            // unknown, a set flag means a repeat, and its address later tells which field the
            // value belongs to.
            bool* seen = key == "url" ? &sawUrl : key == "action" ? &sawAction : nullptr;
            if (!seen) {
                error = "unknown field ";
                json::appendJsonString(error, key);
                error += std::string(" in the message ") + kShape;
                return std::nullopt;
            }
            if (*seen) {
                error = "the field ";
                json::appendJsonString(error, key);
                error += " is given twice";
                return std::nullopt;
            }
            *seen = true;
            std::string value;
            // Looks at the type before reading, so that {"url": 5} is reported as a wrong type and
            // an unterminated string as broken JSON.
            if (!reader.peek('"')) {
                error = "the field ";
                json::appendJsonString(error, key);
                error += " is not a text";
                return std::nullopt;
            }
            if (!reader.readString(value)) {
                error = std::string("the message is not valid JSON ") + kShape;
                return std::nullopt;
            }
            if (&sawUrl == seen) {
                request.url = std::move(value);
            } else if (value == "open" || value == "ask") {
                request.action = value == "ask" ? Request::Action::ask : Request::Action::open;
            } else {
                error = R"(the field "action" is neither "open" nor "ask")";
                return std::nullopt;
            }
        } while (reader.consume(','));
        if (!reader.consume('}')) {
            error = std::string("the message is not valid JSON ") + kShape;
            return std::nullopt;
        }
    }
    // Without this, a complete object followed by more text would pass.
    if (!reader.atEnd()) {
        error = std::string("the message is not valid JSON ") + kShape;
        return std::nullopt;
    }
    if (!sawUrl) {
        error = std::string(R"(the message has no "url" )") + kShape;
        return std::nullopt;
    }
    return request;
}

// The sense is inverted: no error means the link was stored.
std::string encodeAnswer(const std::optional<std::string>& error) {
    if (!error) {
        return R"({"stored":true})";
    }
    std::string out = R"({"stored":false,"error":)";
    json::appendJsonString(out, *error);
    return out + "}";
}

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because the shift below would give a negative index for bytes above 0x7F where
        // char is signed. "é" is the bytes C3 A9 and becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || std::strchr("-._~", c) != nullptr) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    return out;
}

// For "ask" the link becomes the value of a parameter, so its own "&", "#" and "%" must be
// encoded: a&b becomes a%26b. To open, it goes unchanged.
std::string argumentFor(const Request& request) {
    if (request.action == Request::Action::ask) {
        return "forkwise:ask?url=" + percentEncode(request.url);
    }
    return request.url;
}

ReadResult readMessage(int fd, std::string& message, std::uint32_t& announced) {
    char header[sizeof(std::uint32_t)];
    const std::size_t got = readFully(fd, header, sizeof(header));
    // Nothing read before a header is the normal way to stop; one to three bytes mean a header was
    // cut off.
    if (got == 0) {
        return ReadResult::end;
    }
    if (got < sizeof(header)) {
        return ReadResult::broken;
    }
    std::memcpy(&announced, header, sizeof(announced));  // the machine's own byte order
    // Checked before the buffer is sized, since the header could announce up to 4 GiB. Exactly
    // 65536 bytes still pass. The body stays unread, which leaves the stream out of step.
    if (announced > kMaxMessage) {
        return ReadResult::tooLarge;
    }
    // A length of 0 gives an empty message, which parseRequest then refuses as invalid JSON.
    message.assign(announced, '\0');
    return readFully(fd, message.data(), announced) == announced ? ReadResult::message
                                                                 : ReadResult::broken;
}

// The 15 bytes of {"stored":true} are preceded by 0F 00 00 00 on a little-endian machine.
bool writeMessage(int fd, std::string_view json) {
    const auto length = static_cast<std::uint32_t>(json.size());
    char header[sizeof(length)];
    std::memcpy(header, &length, sizeof(length));
    return writeFully(fd, header, sizeof(header)) && writeFully(fd, json.data(), json.size());
}

std::string handOver(const Request& request, const std::optional<std::string>& opener) {
    const std::vector<std::string> arguments{argumentFor(request)};
    // The deadline in the message and the timeout of forward span the same time, so an instance
    // that reads the message late does not store a link already reported as failed.
    const std::string message = instance::encodeArgumentsMessage(
        arguments, instance::monotonicMs() + instance::kReplyTimeout.count(), opener);
    std::string error;
    instance::Reply reply;
    switch (instance::forward(message, error, instance::kReplyTimeout, &reply)) {
        case instance::ForwardResult::delivered:
            // Only one argument was sent, so any discarded index means this link.
            if (!reply.discarded.empty()) {
                return encodeAnswer("Forkwise takes only http, https and file links");
            }
            return encodeAnswer(std::nullopt);
        case instance::ForwardResult::noInstance:
            return encodeAnswer("Forkwise is not running: start it, then send the link again");
        case instance::ForwardResult::failed:
            break;
    }
    return encodeAnswer("the link could not be handed to Forkwise: " + error);
}

int serve(int in, int out, const std::optional<std::string>& opener) {
    for (;;) {
        std::string message;
        std::uint32_t announced = 0;
        switch (readMessage(in, message, announced)) {
            case ReadResult::end:
                return 0;
            case ReadResult::broken:
                std::fputs("forkwise-native-host: the input ended inside a message\n", stderr);
                return 1;
            case ReadResult::tooLarge:
                // The result of this write is not needed, as the host stops with status 1 either
                // way.
                writeMessage(out, encodeAnswer("the message has " + std::to_string(announced) +
                                               " bytes; a link may take at most " +
                                               std::to_string(kMaxMessage)));
                return 1;
            case ReadResult::message:
                break;
        }
        std::string error;
        const std::optional<Request> request = parseRequest(message, error);
        // A failed write means nobody can receive answers any more, so no further link is taken.
        if (!writeMessage(out, request ? handOver(*request, opener) : encodeAnswer(error))) {
            return 1;
        }
    }
}

}  // namespace fw::native_messaging
