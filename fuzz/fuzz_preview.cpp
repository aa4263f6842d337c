// Web pages are read for link previews. Whatever a page holds, decoding its text, reading its
// card and sizing its icons never crash, and the card's texts are whole Unicode text no longer
// than what the page could have put there.

#include "intents/fetch_preview.h"
#include "intents/parse_size.h"
#include "intents/social_media_card.h"

#include "fuzz_support.h"

#include <QUrl>

#include <stdexcept>

namespace {

void requireSound(const std::optional<QString>& text, qsizetype bound, const char* what) {
    if (text) {
        fw::fuzz::require(text->isValidUtf16(), what);
        fw::fuzz::require(text->size() <= bound, what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line stands for the response's Content-Type, the rest for its body.
    const QByteArray input = fw::fuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    fw::previewKind(contentType);
    fw::declaredHtmlCharset(body);
    QString html;
    try {
        html = fw::decodeBody(body, contentType);
    } catch (const std::runtime_error&) {
        return 0;  // a page that is not valid in its own charset has no preview
    }
    fw::fuzz::require(html.isValidUtf16(), "the decoded page is not whole text");
    fw::parseSize(html.left(256));

    const QUrl page(QStringLiteral("https://example.org/articles/index.html"));
    try {
        const fw::SocialMediaCard card = fw::readSocialMediaCard(html, page);
        requireSound(card.title, html.size(), "the title is broken or too long");
        requireSound(card.description, html.size(), "the description is broken or too long");
        // A relative address is resolved against the page; escaping may triple its length.
        requireSound(card.image, 3 * (html.size() + page.toString().size()),
                     "the picture's address is broken or too long");
    } catch (const std::runtime_error&) {
        // No "html" element: no card, by design.
    }
    return 0;
}
