#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtPlugin>

#include <optional>

namespace fw {

// An icon link in a page's head, its attributes as written.
struct HtmlIconLink {
    std::optional<QString> size;
    std::optional<QString> href;
};

// What a page's head says about the page, as written: the first of each kind of meta tag, the
// <title> and every icon link. readSocialMediaCard makes the card from these.
struct HtmlHead {
    std::optional<QString> metaTitle;  // og:title, twitter:title or name
    std::optional<QString> titleElement;
    std::optional<QString> metaImage;  // og:image, twitter:image or image
    QList<HtmlIconLink> iconLinks;     // icon, shortcut icon, image_src, apple-touch-icon
    std::optional<QString> description;
};

// What the HTML module offers. A page never makes the parser reach out to the network. Safe to
// call from any thread.
class HtmlReader {
public:
    virtual ~HtmlReader() = default;
    // The head of the page in `utf8`; nothing when the page has no "html" element, with the
    // reason in `error`.
    virtual std::optional<HtmlHead> readHead(const QByteArray& utf8, QString* error) = 0;
    // The charset that the page's own <meta> declares, as written; empty when it declares none.
    virtual QByteArray declaredCharset(const QByteArray& body) = 0;
};

}  // namespace fw

#define FW_HTML_READER_IID "org.forkwise.HtmlReader/1"
Q_DECLARE_INTERFACE(fw::HtmlReader, FW_HTML_READER_IID)
