#pragma once

// The single-instance channel, free of Qt so that the `forkwise` launcher starts in a few
// milliseconds. One connection carries one framed message and one framed reply:
//   "FW" | version byte | payload length (uint32, big endian) | payload (UTF-8 JSON)
// Version 2 (current): a later start sends {"arguments": [texts], "deadline": ms} where the
// deadline is on the system's monotonic clock (monotonicMs); a message read after it is not
// acted upon, because its sender has already reported failure. The reply is
// {"ok": true, "discarded": [argument indexes]} once the links are written to the store, or
// {"ok": false, "error": "why"}. A prompt window sends {"method": ..., "args": {...}}.
// Readers ignore keys of a version-2 object that they do not know, which is how the message
// grows without a new version: since the opener was added, a later start also sends
// "opener": text, the program that opened its links (launcher/opener.h), when it found one.
// An instance from before then reads the message as it always did and stores no opener.
// Version 1 (older launchers): the payload is the bare JSON array of texts, with no deadline,
// and the only reply is kAckOk.

#include "launcher/unique_fd.h"
#include "launcher/unix_address.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw::instance {

inline constexpr char kMagic0 = 'F';
inline constexpr char kMagic1 = 'W';
inline constexpr std::uint8_t kVersion = 2;
inline constexpr std::uint8_t kOldestVersion = 1;
inline constexpr std::size_t kHeaderSize = 7;
inline constexpr std::uint32_t kMaxPayload = 1u << 20;
// A reply lists discarded arguments by index, so it stays well below the payload it answers.
inline constexpr std::uint32_t kMaxReply = 1u << 20;
inline constexpr const char* kAckOk = "{\"ok\":true}";
// The whole forwarding, connecting included, ends within this time.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};

// $XDG_RUNTIME_DIR/forkwise, or, with no runtime folder, the program's folder in the user's
// state folder ($XDG_STATE_HOME, else ~/.local/state): a place only this user can create.
std::string socketDirectory();
std::string socketPath();
std::string lockPath();
// Creates the socket folder (mode 0700, with missing parents) and checks it as
// checkSocketDirectory does.
bool ensureSocketDirectory(std::string& error);
// Whether the socket folder can be trusted: a real folder (not a symlink) of this user that
// no one else may enter. A folder of ours that others may read is made private first. False,
// with the reason, for any other folder; `missing` is set when there is none.
bool checkSocketDirectory(std::string& error, bool* missing = nullptr);

// The address to bind or connect the instance socket at. A path that does not fit a socket
// address (108 bytes) is reached through the folder's descriptor, /proc/self/fd/N/instance,
// which holds the folder open while the address is used.
struct SocketAddress {
    UniqueFd folder;
    UnixAddress address;
};
std::optional<SocketAddress> socketAddress(std::string& error);

// Milliseconds on CLOCK_MONOTONIC, which every process of the machine shares and which does
// not jump with the wall clock.
std::int64_t monotonicMs();

std::string frame(const std::string& payload, std::uint8_t version = kVersion);
// Parses a header; false when the magic is wrong or the version is not one we speak.
bool parseHeader(const char* header, std::uint32_t& length, std::uint8_t* version = nullptr);

// A JSON array of the given texts; bytes that are not UTF-8 become U+FFFD.
std::string encodeArguments(const std::vector<std::string>& args);
// The version-2 message of a later start, with the program that opened its links when known.
std::string encodeArgumentsMessage(const std::vector<std::string>& args, std::int64_t deadlineMs,
                                   const std::optional<std::string>& opener = std::nullopt);
// A JSON string holding a \u escape of a lone UTF-16 surrogate: such a text cannot be a link.
bool hasLoneSurrogateEscape(std::string_view json);

struct Reply {
    bool ok = false;
    std::string error;
    std::vector<std::size_t> discarded;  // indexes into the forwarded argument list
};
std::string encodeReply(const Reply& reply);
// False (with a reason) when `json` is not a reply object.
bool parseReply(std::string_view json, Reply& reply, std::string& error);

enum class ForwardResult { delivered, noInstance, failed };

// Sends one message to the running instance and waits for its acknowledgement, all within
// `timeout`. noInstance: nobody listens (no socket, or connection refused by a stale one).
// On `delivered`, `reply` (when given) holds the instance's answer.
ForwardResult forward(const std::string& payload, std::string& error,
                      std::chrono::milliseconds timeout = kReplyTimeout, Reply* reply = nullptr);

// What a later start does: forwards `args` (with a deadline kReplyTimeout from now), prints the
// "Discarding " lines the instance reports, or why the hand-over failed, on stderr. Returns the
// exit code (0 handed over, 1 failed, 2 every argument discarded), or -1 when no instance
// listens. While `waitForListener` lasts, a missing listener is waited for (another process
// holds the lock and is about to listen); it counts against the same deadline.
int handOverArguments(const std::vector<std::string>& args,
                      std::chrono::milliseconds waitForListener = std::chrono::milliseconds(0),
                      const std::optional<std::string>& opener = std::nullopt);

// A console-safe copy of `text`: control characters become \n, \r, \t or \xHH.
std::string escapeControlCharacters(std::string_view text);

// Holds the main-instance lock for the life of the process (released by the kernel even on
// kill -9). Returns the descriptor, or -1 when another process holds it.
int tryLockMainInstance(std::string& error);

}  // namespace fw::instance
