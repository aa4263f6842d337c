// The HTML module: the one place that links libxml2, loaded when the first page is read for its
// card rather than at every start.

#include "html/html_head.h"

#include <QObject>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <vector>

namespace fw {

namespace {

// Evaluated with the "html" element as the context node.
constexpr auto kTitleQuery =
    "./head/meta[(@property=\"og:title\" or @property=\"twitter:title\" or "
    "@property=\"name\")]/@content";
// Unlike the other queries, this one finds a head at any depth below the root.
constexpr auto kTitleElementQuery = ".//head/title";
// Selects attribute nodes in page order, so the earliest tag wins, not the first name listed here:
// a twitter:image placed above an og:image is the one used.
constexpr auto kImageQuery =
    "./head/meta[(@property=\"og:image\" or @property=\"twitter:image\" or "
    "@property=\"image\")]/@content";
// Selects the elements, since two attributes of each are read later. The rel value must match as a
// whole: "icon" matches, "icon mask" does not.
constexpr auto kIconLinksQuery =
    "./head/link[(@rel=\"icon\" or @rel=\"shortcut icon\" or @rel=\"image_src\" or "
    "@rel=\"apple-touch-icon\")]";
constexpr auto kDescriptionQuery =
    "./head/meta[(@property=\"og:description\" or @property=\"twitter:description\" or "
    "@property=\"description\" or @name=\"description\")]/@content";

// Frees the whole tree, so node pointers taken from the document end with it.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// Takes ownership of `text`: copies it into a QString, then releases it with libxml2's own
// deallocator. Null gives a null string.
QString takeText(xmlChar* text) {
    if (!text) {
        return {};
    }
    QString result = QString::fromUtf8(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

// Serves both kinds of query result: for an attribute node this is its value, for an element the
// joined text inside it.
QString nodeText(const xmlNode* node) {
    return takeText(xmlNodeGetContent(node));
}

// Keeps a missing attribute apart from an empty one: no href gives nullopt, href="" gives an empty
// string.
std::optional<QString> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) {
        return std::nullopt;
    }
    return takeText(value);
}

// Runs XPath queries against one parsed document. It borrows the document and its nodes, so it
// must not outlive them.
class Queries {
public:
    Queries(xmlDoc* doc, xmlNode* root) : m_context(xmlXPathNewContext(doc)) {
        if (m_context) {
            // The queries start with "./" or ".//", so they are resolved from this node.
            m_context->node = root;
        }
    }

    bool valid() const { return m_context != nullptr; }

    // The returned pointers belong to the document: freeing the XPath object drops only the set. A
    // failed evaluation and a query without matches both give an empty list.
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

    // Nullopt means no node matched; a tag with content="" still gives an empty string.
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

}  // namespace

// Holds no data of its own: each call parses into its own document and frees it on return.
class HtmlModule : public QObject, public HtmlReader {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_HTML_READER_IID)
    Q_INTERFACES(fw::HtmlReader)
public:
    // Before any thread parses: libxml2's global state is set up once.
    HtmlModule() { xmlInitParser(); }

    std::optional<HtmlHead> readHead(const QByteArray& utf8, QString* error) override {
        // The text is already decoded, so a charset named inside the page must not re-decode
        // it; the page may never make the parser reach out to the network.
        const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT;
        std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
            utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
        xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        // A failed parse and an empty document both leave `root` null and end here too.
        if (!root || xmlStrcasecmp(root->name, reinterpret_cast<const xmlChar*>("html")) != 0) {
            *error = QStringLiteral("The page has no html element");
            return std::nullopt;
        }
        // Declared after `doc`, so the context is destroyed before the document it points to.
        const Queries queries(doc.get(), root);
        if (!queries.valid()) {
            *error = QStringLiteral("Out of memory while reading the page");
            return std::nullopt;
        }
        HtmlHead head;
        head.metaTitle = queries.firstText(kTitleQuery);
        head.titleElement = queries.firstText(kTitleElementQuery);
        head.metaImage = queries.firstText(kImageQuery);
        for (const xmlNode* link : queries.nodes(kIconLinksQuery)) {
            head.iconLinks.push_back({attribute(link, "size"), attribute(link, "href")});
        }
        head.description = queries.firstText(kDescriptionQuery);
        return head;
    }

    // Passes no encoding and omits HTML_PARSE_IGNORE_ENC, unlike readHead, because here the page's
    // own declaration has to take effect.
    QByteArray declaredCharset(const QByteArray& body) override {
        // Parsed for its declaration only: libxml2 records the charset that a <meta> names, and
        // nothing when the page names none.
        const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_RECOVER | HTML_PARSE_COMPACT;
        std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
            body.constData(), static_cast<int>(body.size()), nullptr, nullptr, options));
        if (!doc || !doc->encoding) {
            return {};
        }
        // Copies the name, because the document that owns it is freed on return.
        return QByteArray(reinterpret_cast<const char*>(doc->encoding)).trimmed();
    }
};

}  // namespace fw

#include "html_module.moc"
