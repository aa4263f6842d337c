#include "intents/social_media_card.h"

#include "intents/parse_size.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace fw {

namespace {

// Evaluated with the "html" element as the context node.
constexpr auto kTitleQuery =
    "./head/meta[(@property=\"og:title\" or @property=\"twitter:title\" or "
    "@property=\"name\")]/@content";
constexpr auto kTitleElementQuery = ".//head/title";
constexpr auto kImageQuery =
    "./head/meta[(@property=\"og:image\" or @property=\"twitter:image\" or "
    "@property=\"image\")]/@content";
constexpr auto kIconLinksQuery =
    "./head/link[(@rel=\"icon\" or @rel=\"shortcut icon\" or @rel=\"image_src\" or "
    "@rel=\"apple-touch-icon\")]";
constexpr auto kDescriptionQuery =
    "./head/meta[(@property=\"og:description\" or @property=\"twitter:description\" or "
    "@property=\"description\" or @name=\"description\")]/@content";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

QString takeText(xmlChar* text) {
    if (!text) {
        return {};
    }
    QString result = QString::fromUtf8(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

QString nodeText(const xmlNode* node) {
    return takeText(xmlNodeGetContent(node));
}

std::optional<QString> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        return std::nullopt;
    }
    return takeText(value);
}

class Queries {
public:
    Queries(xmlDoc* doc, xmlNode* root) : m_context(xmlXPathNewContext(doc)) {
        if (!m_context) {
            throw std::runtime_error("Out of memory while reading the page");
        }
        m_context->node = root;
    }

    std::vector<xmlNode*> nodes(const char* query) const {
        std::unique_ptr<xmlXPathObject, ObjectFree> object(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query), m_context.get()));
        std::vector<xmlNode*> result;
        if (object && object->type == XPATH_NODESET && object->nodesetval) {
            for (int i = 0; i < object->nodesetval->nodeNr; ++i) {
                result.push_back(object->nodesetval->nodeTab[i]);
            }
        }
        return result;
    }

    std::optional<QString> firstText(const char* query) const {
        const auto found = nodes(query);
        if (found.empty()) {
            return std::nullopt;
        }
        return nodeText(found.front());
    }

private:
    std::unique_ptr<xmlXPathContext, ContextFree> m_context;
};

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

void initParserOnce() {
    static const bool initialised = []() {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

}  // namespace

SocialMediaCard readSocialMediaCard(const QString& html, const QUrl& pageUrl) {
    initParserOnce();
    const QByteArray utf8 = html.toUtf8();
    // The text is already decoded, so a charset named inside the page must not re-decode it;
    // the page may never make the parser reach out to the network.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || xmlStrcasecmp(root->name, reinterpret_cast<const xmlChar*>("html")) != 0) {
        throw std::runtime_error("The page has no html element");
    }
    const Queries queries(doc.get(), root);

    SocialMediaCard card;
    card.title = queries.firstText(kTitleQuery);
    if (!card.title) {
        card.title = queries.firstText(kTitleElementQuery);
    }

    card.image = resolvedAgainst(pageUrl, queries.firstText(kImageQuery));
    if (!card.image) {
        const xmlNode* best = nullptr;
        std::int64_t bestSize = -1;
        for (const xmlNode* link : queries.nodes(kIconLinksQuery)) {
            const std::int64_t size = parseSize(attribute(link, "size"));
            if (size > bestSize) {  // strictly larger: the earliest wins a tie
                best = link;
                bestSize = size;
            }
        }
        if (best) {
            card.image = resolvedAgainst(pageUrl, attribute(best, "href"));
        }
    }

    card.description = queries.firstText(kDescriptionQuery);
    return card;
}

QByteArray declaredHtmlCharset(const QByteArray& body) {
    initParserOnce();
    // Parsed for its declaration only: libxml2 records the charset that a <meta> names, and
    // nothing when the page names none.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_RECOVER | HTML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(body.constData(), static_cast<int>(body.size()), nullptr, nullptr, options));
    if (!doc || !doc->encoding) {
        return {};
    }
    const QByteArray declared = QByteArray(reinterpret_cast<const char*>(doc->encoding)).trimmed();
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
