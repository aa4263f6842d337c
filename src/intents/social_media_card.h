#pragma once

#include "intents/url_intent.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace fw {

// What a page says about itself for link previews.
struct SocialMediaCard {
    std::optional<QString> title;
    std::optional<QString> image;
    std::optional<QString> description;
    bool operator==(const SocialMediaCard&) const = default;
};

// Reads the card of an HTML page from its meta tags, falling back to <title> and the largest
// icon link. A relative picture address (meta tag or icon) is resolved against `pageUrl`, so it
// can be loaded later. Throws std::runtime_error when the text has no "html" element, and when
// the HTML module that parses pages cannot be loaded.
SocialMediaCard readSocialMediaCard(const QString& html, const QUrl& pageUrl);

// The charset that the page's own <meta> declares, as written; empty when it declares none.
// Throws std::runtime_error when the HTML module cannot be loaded.
QByteArray declaredHtmlCharset(const QByteArray& body);

// Overwrites the intent's title, image and description with the card of `html`.
void extractSocialMediaCardDetails(URLIntent& intent, const QString& html, const QUrl& pageUrl);

}  // namespace fw
