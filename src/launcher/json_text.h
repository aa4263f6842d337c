/*
 * Declares the JSON string writer and defines a pull reader that walks a text once, from front to
 * back. The caller asks for the token it expects next; each call skips white space first, moves a
 * shared position past what it accepts and reports success as a bool. There is no tree and no
 * error text: callers drive the order of calls and word their own errors. After a failed read of a
 * string, number or nested value the position may lie inside it, so a caller should give up or
 * start a new reader.
 */
#pragma once

// JSON for the programs that link no Qt (the launcher and the native-messaging host): writing
// texts as JSON strings, and a small reader of the few shapes their messages have.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fw::json {

// Length of the valid UTF-8 sequence starting at `s` (`left` bytes long), or 0.
std::size_t utf8Sequence(const unsigned char* s, std::size_t left);

// Appends `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// A small reader of JSON texts for the programs without Qt: strings, numbers, booleans, arrays
// and objects, with anything a caller does not need skipped.
class JsonReader {
public:
    // Keeps a view and copies nothing: the text must outlive the reader.
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // Called after the outermost value, this tells whether anything but white space follows it.
    bool atEnd() {
        skipSpace();
        return m_pos == m_text.size();
    }
    bool consume(char c) {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Leaves the character in place, so a caller can choose by type and then call readString,
    // which wants the opening quote itself.
    bool peek(char c) {
        skipSpace();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    // Decodes the escapes into `out`; other bytes are copied as they stand, so multi-byte UTF-8
    // passes through unchanged. On false, `out` may hold the part read so far, or its old content
    // when there was no opening quote.
    bool readString(std::string& out) {
        if (!consume('"')) {
            return false;
        }
        out.clear();
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char e = m_text[m_pos++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!readHex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF && m_text.substr(m_pos, 2) == "\\u") {
                        m_pos += 2;
                        unsigned low = 0;
                        if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code <= 0xDFFF) {
                        return false;
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    out.push_back(e);
                    break;  // \" \\ \/
            }
        }
        return false;
    }
    bool readNumber(double& out) {
        skipSpace();
        const std::size_t start = m_pos;
        // Only gathers a run of characters a number may contain; strtod below judges it. "1-2" is
        // gathered whole, but strtod stops at the "-", so the read fails.
        while (m_pos < m_text.size() && std::strchr("+-.0123456789eE", m_text[m_pos]) &&
               m_text[m_pos] != '\0') {
            ++m_pos;
        }
        if (start == m_pos) {
            return false;
        }
        // strtod needs a terminated string, which a view into the middle of the text is not.
        const std::string number(m_text.substr(start, m_pos - start));
        char* end = nullptr;
        out = std::strtod(number.c_str(), &end);
        return end && *end == '\0';
    }
    // A mismatch consumes nothing but white space, which lets skipValue try one word after another
    // and then a number from the same place.
    bool readLiteral(const char* word) {
        skipSpace();
        const std::size_t length = std::strlen(word);
        if (m_text.substr(m_pos, length) != word) {
            return false;
        }
        m_pos += length;
        return true;
    }
    // Checks and passes over one value of any kind, calling itself for elements and members. The
    // depth limit bounds the recursion, so deeply nested input ends in false instead of exhausting
    // the stack.
    bool skipValue(int depth = 0) {
        if (depth > 32) {
            return false;
        }
        std::string text;
        double number = 0;
        if (peek('"')) {
            return readString(text);
        }
        if (consume('[')) {
            // The empty array is settled first, because the loop demands a value after "[" and
            // after each comma; "[1,]" therefore fails.
            if (consume(']')) {
                return true;
            }
            do {
                if (!skipValue(depth + 1)) {
                    return false;
                }
            } while (consume(','));
            return consume(']');
        }
        if (consume('{')) {
            if (consume('}')) {
                return true;
            }
            do {
                if (!readString(text) || !consume(':') || !skipValue(depth + 1)) {
                    return false;
                }
            } while (consume(','));
            return consume('}');
        }
        return readLiteral("true") || readLiteral("false") || readLiteral("null") ||
               readNumber(number);
    }

private:
    void skipSpace() {
        // strchr also finds the terminator of its own list, so a NUL byte in the text would count
        // as white space without the second test.
        while (m_pos < m_text.size() && std::strchr(" \t\r\n", m_text[m_pos]) &&
               m_text[m_pos] != '\0') {
            ++m_pos;
        }
    }
    bool readHex4(unsigned& out) {
        if (m_pos + 4 > m_text.size()) {
            return false;
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }
    // Takes a code point readString has already cleared of surrogates. U+00E9 becomes C3 A9: 0xC0
    // | 3, then 0x80 | 0x29.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    std::string_view m_text;
    // Never exceeds m_text.size(); the substr calls rely on this, as they would throw beyond it.
    std::size_t m_pos = 0;
};

}  // namespace fw::json
