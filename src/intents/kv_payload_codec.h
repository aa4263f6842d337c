#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace fw {

// The small text payload a notification carries: "key:value;" entries in insertion order,
// with backslash, colon and semicolon escaped by a backslash.
class KvPayloadCodec {
public:
    using Entries = std::vector<std::pair<QString, QString>>;

    static QString encode(const Entries& entries);
    static QString encodeComponent(const QString& text);
    // The exact reverse of encode; nothing for a text that encode cannot have written.
    static std::optional<Entries> decode(const QString& text);
};

}  // namespace fw
