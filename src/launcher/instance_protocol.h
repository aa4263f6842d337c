#pragma once

// The single-instance channel, free of Qt so that the `forkwise` launcher starts in a few
// milliseconds. One connection carries one framed message and one framed reply:
//   "FW" | version byte | payload length (uint32, big endian) | payload (UTF-8 JSON)
// A later start sends its argument list as a JSON array of texts; a prompt window sends an
// object {"method": ..., "args": {...}}. The reply is kAckOk once the message was queued.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fw::instance {

inline constexpr char kMagic0 = 'F';
inline constexpr char kMagic1 = 'W';
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 7;
inline constexpr std::uint32_t kMaxPayload = 1u << 20;
inline constexpr const char* kAckOk = "{\"ok\":true}";
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};

// $XDG_RUNTIME_DIR/forkwise, or /tmp/forkwise-<uid> when there is no runtime folder.
std::string socketDirectory();
std::string socketPath();
std::string lockPath();
// Creates the socket folder (mode 0700) and checks that it belongs to us and is private.
bool ensureSocketDirectory(std::string& error);

std::string frame(const std::string& payload);
// Parses a header; false when the magic or version is wrong.
bool parseHeader(const char* header, std::uint32_t& length);

// A JSON array of the given texts; bytes that are not UTF-8 become U+FFFD.
std::string encodeArguments(const std::vector<std::string>& args);

enum class ForwardResult { delivered, noInstance, failed };

// Sends one message to the running instance and waits for its acknowledgement.
// noInstance: nobody listens (no socket, or connection refused by a stale one).
ForwardResult forward(const std::string& payload, std::string& error,
                      std::chrono::milliseconds timeout = kReplyTimeout);

// Holds the main-instance lock for the life of the process (released by the kernel even on
// kill -9). Returns the descriptor, or -1 when another process holds it.
int tryLockMainInstance(std::string& error);

}  // namespace fw::instance
