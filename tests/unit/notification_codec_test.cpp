/*
 * Checks that KvPayloadCodec turns an ordered list of key and value pairs into text and back
 * without loss. A table fixes the exact text in both directions, a list of malformed texts must
 * decode to nothing, and seeded random entries go through encode and then decode.
 */
#include "intents/kv_payload_codec.h"

#include <gtest/gtest.h>

#include <random>

// Kept in the global namespace with QString, so that gtest's argument-dependent lookup finds it
// and failures show the text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw {
namespace {

using Entries = KvPayloadCodec::Entries;

TEST(KvPayloadCodec, WritesTheKnownForms) {
    const struct {
        Entries entries;
        QString text;
    } cases[] = {
        {{}, QString()},
        {{{QStringLiteral("urlId"), QStringLiteral("12")},
          {QStringLiteral("notificationId"), QStringLiteral("3")}},
         QStringLiteral("urlId:12;notificationId:3;")},
        // The backslash is doubled first, so the escapes added afterwards stay single.
        {{{QStringLiteral("a:b"), QStringLiteral("c;d\\e")}}, QStringLiteral("a\\:b:c\\;d\\\\e;")},
        {{{QString(), QString()}}, QStringLiteral(":;")},
        {{{QStringLiteral("\\:"), QStringLiteral("\\;")}}, QStringLiteral("\\\\\\::\\\\\\;;")},
        // Insertion order, not key order.
        {{{QStringLiteral("b"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}},
         QStringLiteral("b:1;a:2;")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KvPayloadCodec::encode(c.entries), c.text);
        // An empty text decodes to an empty list, which is a value and differs from the nullopt
        // that marks a malformed text.
        EXPECT_EQ(KvPayloadCodec::decode(c.text), std::optional<Entries>(c.entries))
            << c.text.toStdString();
    }
    EXPECT_EQ(KvPayloadCodec::encodeComponent(QStringLiteral("x\\y:z;")),
              QStringLiteral("x\\\\y\\:z\\;"));
}

TEST(KvPayloadCodec, RejectsTextsItCannotHaveWritten) {
    // In the last text the backslash escapes the semicolon, so the entry is never ended. In the
    // one before it, the backslash stands in front of a character the encoder does not escape.
    for (const char* text : {"a", "a:b", "a;", "a:b:c;", "a:b;c", "a\\", "a\\x:b;", "a:b\\;"}) {
        EXPECT_EQ(KvPayloadCodec::decode(QString::fromUtf8(text)), std::nullopt) << text;
    }
}

TEST(KvPayloadCodec, RandomEntriesRoundTrip) {
    std::mt19937 random(20240611);
    // Half of these twelve characters are separators or backslashes, so escapes often meet in a
    // row.
    const QString alphabet = QStringLiteral("ab:;\\\\ 7\u00e9\u4e2d;:");
    auto randomText = [&]() {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 8)(random);
        for (int i = 0; i < length; ++i) {
            text += alphabet[std::uniform_int_distribution<int>(0, alphabet.size() - 1)(random)];
        }
        return text;
    };
    for (int round = 0; round < 2000; ++round) {
        Entries entries;
        const int count = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < count; ++i) {
            entries.emplace_back(randomText(), randomText());
        }
        const QString text = KvPayloadCodec::encode(entries);
        ASSERT_EQ(KvPayloadCodec::decode(text), std::optional<Entries>(entries))
            << text.toStdString();
    }
}

}  // namespace
}  // namespace fw
