/*
 * Turns pairs of texts into one flat text and back. Both directions agree on three special
 * characters: a bare colon or semicolon is structure, an escaped one is content.
 */
#include "intents/kv_payload_codec.h"

namespace fw {

QString KvPayloadCodec::encodeComponent(const QString& text) {
    // The backslash first, so the escapes added afterwards are not doubled again.
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\"));
    result.replace(u':', QStringLiteral("\\:"));
    result.replace(u';', QStringLiteral("\\;"));
    return result;
}

QString KvPayloadCodec::encode(const Entries& entries) {
    QString result;
    for (const auto& [key, value] : entries) {
        // The pair "a:b" and "c" becomes "a\:b:c;", and an empty list gives an empty text.
        result += encodeComponent(key) + u':' + encodeComponent(value) + u';';
    }
    return result;
}

std::optional<KvPayloadCodec::Entries> KvPayloadCodec::decode(const QString& text) {
    Entries entries;
    QString key;
    QString current;
    bool inValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            if (i + 1 >= text.size()) {
                return std::nullopt;
            }
            const QChar escaped = text[++i];
            // The encoder escapes only these three, so any other escape marks a foreign text.
            if (escaped != u'\\' && escaped != u':' && escaped != u';') {
                return std::nullopt;
            }
            current += escaped;
        } else if (c == u':') {
            if (inValue) {
                return std::nullopt;
            }
            key = std::exchange(current, {});
            inValue = true;
        } else if (c == u';') {
            if (!inValue) {
                return std::nullopt;
            }
            entries.emplace_back(std::exchange(key, {}), std::exchange(current, {}));
            inValue = false;
        } else {
            current += c;
        }
    }
    // An open value or leftover text means the last entry lacks its semicolon. An empty text
    // passes and gives no entries.
    if (inValue || !current.isEmpty()) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace fw
