#pragma once

// The browser extension's way in: a browser starts `forkwise-native-host` and talks to it over
// its standard input and output, one message at a time, each a 32-bit length in the machine's
// byte order followed by that many bytes of UTF-8 JSON. A message asks for one link:
//   {"url": text, "action": "open" | "ask"}        ("action" may be left out: "open")
// "open" hands the link to the rules as if it had been clicked elsewhere; "ask" opens the
// "Open Link" window for it. Every message gets one answer once the link is stored, or why not:
//   {"stored": true}   or   {"stored": false, "error": text}
// Free of Qt, like the launcher, whose instance protocol hands the link over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw::native_messaging {

// A link is a few kilobytes at most; nothing a browser sends for one comes near this.
inline constexpr std::uint32_t kMaxMessage = 64 * 1024;

struct Request {
    enum class Action { open, ask };
    Action action = Action::open;
    std::string url;
};

// The request a message's JSON asks for; nothing, with `error` saying why, for a message that
// is not JSON, is no object, lacks "url", has a field of the wrong kind or one we do not know.
std::optional<Request> parseRequest(std::string_view json, std::string& error);

// The answer to one message: stored, or the reason it was not.
std::string encodeAnswer(const std::optional<std::string>& error);

// The text the instance protocol hands over for `request`: the link itself to open, a
// forkwise:ask address to ask about it.
std::string argumentFor(const Request& request);

// `text` percent-encoded, all but the unreserved characters of RFC 3986.
std::string percentEncode(std::string_view text);

enum class ReadResult {
    message,   // `message` holds the next message
    end,       // the browser closed our input between messages
    tooLarge,  // the length says more than kMaxMessage; `announced` holds it
    broken,    // the input ended inside a message, or could not be read
};
// Reads one framed message from `fd`.
ReadResult readMessage(int fd, std::string& message, std::uint32_t& announced);
// Writes one framed message to `fd`; false when it could not be written whole.
bool writeMessage(int fd, std::string_view json);

// Hands one request to the running instance and returns the answer to send back. `opener` is
// the program that sent it (the browser), when known.
std::string handOver(const Request& request, const std::optional<std::string>& opener);

// Serves messages from `in` to `out` until the input ends: the host's whole life. Returns the
// exit status: 0 when the input ended between messages, 1 when a message was too large (it is
// answered, then the input cannot be trusted to be in step) or broken off.
int serve(int in, int out, const std::optional<std::string>& opener);

}  // namespace fw::native_messaging
