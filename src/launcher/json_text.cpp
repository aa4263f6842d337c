/*
 * Writes text out as JSON strings that hold valid UTF-8 whatever bytes come in. appendJsonString
 * walks the input and asks utf8Sequence how many bytes it may copy whole; an answer of 0 makes it
 * put a replacement character there instead.
 */
#include "launcher/json_text.h"

#include <cstdint>

namespace fw::json {

// Reads s[0] unconditionally, so `left` must be at least 1. The later bytes are touched only after
// the length check.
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
    // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, so this overlong form is refused; ED A0 80 decodes to 0xD800, a surrogate, and
    // is refused too.
    static constexpr std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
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
            // Only one byte is skipped, so the next is judged afresh: E2 82 41 gives two U+FFFD
            // and then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out.push_back('"');
}

}  // namespace fw::json
