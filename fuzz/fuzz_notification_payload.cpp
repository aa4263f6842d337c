// The payload a notification carries comes back from the desktop's notification server. Decoding
// never crashes, decoding is the exact reverse of encoding, and anything decoded encodes back to
// the same text.

#include "intents/kv_payload_codec.h"

#include "fuzz_support.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fw::KvPayloadCodec;
    const QString input = fw::fuzz::text(data, size);
    if (const auto decoded = KvPayloadCodec::decode(input)) {
        fw::fuzz::require(KvPayloadCodec::encode(*decoded) == input, "decode is not exact");
    }
    // The input read as entries: "key=value" lines.
    KvPayloadCodec::Entries entries;
    for (const QString& line : input.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        entries.emplace_back(line.left(equals), equals < 0 ? QString() : line.mid(equals + 1));
    }
    const auto back = KvPayloadCodec::decode(KvPayloadCodec::encode(entries));
    fw::fuzz::require(back && *back == entries, "encode then decode changes the entries");
    return 0;
}
