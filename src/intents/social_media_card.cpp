#include "intents/social_media_card.h"

#include "core/module_loader.h"
#include "html/html_head.h"
#include "intents/parse_size.h"

#include <stdexcept>

namespace fw {

namespace {

constexpr auto kModule = "forkwise-html.so";

// Loaded when the first page is read, once; a module that cannot be loaded fails every read
// with the reason, as a page that cannot be read does.
HtmlReader& htmlReader() {
    static const ModuleInterface<HtmlReader> module{QLatin1String(kModule)};
    if (!module.get()) {
        throw std::runtime_error(QStringLiteral("Cannot load %1: %2")
                                     .arg(QLatin1String(kModule), module.error())
                                     .toStdString());
    }
    return *module.get();
}

// Page authors write picture addresses relative to the page, as browsers read them; the card is
// shown and fetched away from the page, so it keeps the absolute address.
std::optional<QString> resolvedAgainst(const QUrl& pageUrl, std::optional<QString> address) {
    if (!address) {
        return address;
    }
    const QString trimmed = address->trimmed();
    const QUrl url(trimmed);
    // An empty address would resolve to the page itself, which is not a picture.
    if (trimmed.isEmpty() || !url.isValid() || !pageUrl.isValid()) {
        return address;
    }
    return pageUrl.resolved(url).toString();
}

}  // namespace

SocialMediaCard readSocialMediaCard(const QString& html, const QUrl& pageUrl) {
    QString error;
    const std::optional<HtmlHead> head = htmlReader().readHead(html.toUtf8(), &error);
    if (!head) {
        throw std::runtime_error(error.toStdString());
    }

    SocialMediaCard card;
    card.title = head->metaTitle ? head->metaTitle : head->titleElement;

    card.image = resolvedAgainst(pageUrl, head->metaImage);
    if (!card.image) {
        const HtmlIconLink* best = nullptr;
        std::int64_t bestSize = -1;
        for (const HtmlIconLink& link : head->iconLinks) {
            const std::int64_t size = parseSize(link.size);
            if (size > bestSize) {  // strictly larger: the earliest wins a tie
                best = &link;
                bestSize = size;
            }
        }
        if (best) {
            card.image = resolvedAgainst(pageUrl, best->href);
        }
    }

    card.description = head->description;
    return card;
}

QByteArray declaredHtmlCharset(const QByteArray& body) {
    const QByteArray declared = htmlReader().declaredCharset(body);
    // Text that could carry this <meta> at all is not UTF-16: browsers read such pages as UTF-8.
    return declared.toLower().startsWith("utf-16") ? QByteArray("UTF-8") : declared;
}

void extractSocialMediaCardDetails(URLIntent& intent, const QString& html, const QUrl& pageUrl) {
    SocialMediaCard card = readSocialMediaCard(html, pageUrl);
    intent.title = std::move(card.title);
    intent.image = std::move(card.image);
    intent.description = std::move(card.description);
}

}  // namespace fw
