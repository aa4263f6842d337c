#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace fw {

// The address of the Unix socket at `path`, or with `abstract` of the one of that name in the
// abstract namespace, with the length that bind and connect take; none for an empty path or
// one that does not fit.
struct UnixAddress {
    sockaddr_un address{};
    socklen_t size = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

inline std::optional<UnixAddress> unixAddress(std::string_view path, bool abstract = false) {
    UnixAddress result;
    result.address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(result.address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(result.address.sun_path + offset, path.data(), path.size());
    result.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return result;
}

}  // namespace fw
