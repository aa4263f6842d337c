/*
 * Turns the page behind a link into a title, image and description. fetchPreview starts one capped
 * GET whose header callback turns away unhandled types and bodies announced as too long. A
 * completed response passes the same two tests again, then apply chooses by media type: a picture
 * is used by its link, while other bodies go through decodeBody and on to the HTML card reader or
 * the plain-text rule. This works on a copy of the intent, which replaces the shared one only when
 * nothing has thrown.
 */
#include "intents/fetch_preview.h"

#include "intents/capped_get.h"
#include "intents/social_media_card.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace fw {

namespace {

// Drops the parameters, so "Text/HTML; charset=UTF-8" gives "text/html". An empty header gives an
// empty type, which previewKind maps to none.
QByteArray mediaType(const QByteArray& contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QByteArray charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because part 0 is the media type. The first charset parameter decides, even when
    // its value is empty.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = part.mid(equals + 1).trimmed();
        // The size test matters for a value that is a single quote mark, which both starts and
        // ends with one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2).trimmed();
        }
        return value;
    }
    return {};
}

// Only plain charset names reach iconv: its names can carry conversion flags ("//IGNORE").
bool isPlainCharsetName(const QByteArray& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:()-]{1,40}$"));
    return pattern.match(QString::fromLatin1(name)).hasMatch();
}

// Owns one conversion descriptor to UTF-8. Not copyable, since two owners would close the same
// descriptor twice.
class Iconv {
public:
    explicit Iconv(const QByteArray& from) : m_cd(iconv_open("UTF-8", from.constData())) {}
    ~Iconv() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1.
    bool valid() const {
        return m_cd != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

QString convert(const Iconv& converter, const QByteArray& body, const QByteArray& charset) {
    // A first guess that the loop can enlarge: 100 bytes of input get 416. The extra 16 keep the
    // size above zero for an empty body, as doubling zero would never make room.
    QByteArray out(body.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(body.constData());
    size_t inLeft = static_cast<size_t>(body.size());
    size_t written = 0;
    // The final call with no input flushes a pending shift state.
    for (bool flushing = false;;) {
        // Worked out anew on each pass because resize may move the buffer; only the offset in
        // `written` stays valid. iconv advances `in` and `inLeft` itself, so a retry goes on where
        // the last pass stopped.
        char* outPtr = out.data() + written;
        size_t outLeft = static_cast<size_t>(out.size()) - written;
        const size_t rc = flushing ? iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft)
                                   : iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        written = static_cast<size_t>(outPtr - out.data());
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Reached for bytes that are invalid in the charset and also for a character cut off at
        // the end of the body; neither is skipped or replaced.
        throw std::runtime_error("The page's text is not valid " + charset.toStdString());
    }
    out.truncate(static_cast<qsizetype>(written));
    return QString::fromUtf8(out);
}

void applyPlainText(URLIntent& intent, const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            lines.append(trimmed);
        }
    }
    // A text with only blank lines leaves the title and description as they were.
    if (!lines.isEmpty()) {
        intent.title = lines.first();
    }
    if (lines.size() >= 2) {
        // Of seven non-empty lines, the first is the title and the second to fifth make the
        // description; the last two are dropped.
        intent.description = lines.mid(1, 4).join(u' ');
    }
}

void apply(URLIntent& intent, const CappedGet::Result& response) {
    const PreviewKind kind = previewKind(response.contentType);
    if (kind == PreviewKind::image) {
        // The picture is the link itself; its bytes are not text.
        intent.image = intent.url;
        intent.title = QStringLiteral("Image");
        return;
    }
    const QString text = decodeBody(response.body, response.contentType);
    if (kind == PreviewKind::html) {
        // Passes the address that answered, which after a redirect differs from the intent's own.
        extractSocialMediaCardDetails(intent, text, response.url);
    } else {
        applyPlainText(intent, text);
    }
}

// A missing or unreadable length counts as not too long; the cap on the streamed body then sets
// the limit. A length equal to `maxBytes` passes.
bool tooLong(const QByteArray& contentLength, qint64 maxBytes) {
    bool ok = false;
    const qint64 length = contentLength.trimmed().toLongLong(&ok);
    return ok && length > maxBytes;
}

}  // namespace

PreviewKind previewKind(const QByteArray& contentType) {
    const QByteArray type = mediaType(contentType);
    if (type == "text/html") {
        return PreviewKind::html;
    }
    // The two application types must be named here, as the "text/" prefix test below would miss
    // them. That test takes the rest, such as "text/css", while "application/pdf" ends as none.
    if (type == "text/plain" || type == "application/json" || type == "application/yaml" ||
        type == "text/x-c") {
        return PreviewKind::plain;
    }
    if (type.startsWith("image/")) {
        return PreviewKind::image;
    }
    if (type.startsWith("text/")) {
        return PreviewKind::plain;
    }
    return PreviewKind::none;
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    // A charset that iconv does not know counts as none named.
    const auto decodeAs = [&body](const QByteArray& charset) -> std::optional<QString> {
        if (charset.isEmpty() || !isPlainCharsetName(charset)) {
            return std::nullopt;
        }
        const Iconv converter(charset);
        if (!converter.valid()) {
            return std::nullopt;
        }
        // From here a failure is final: bytes that do not fit a known charset throw, and no later
        // candidate is tried.
        return convert(converter, body, charset);
    };
    // The server's word first; the page is parsed for its own only when the server names none.
    if (auto text = decodeAs(charsetOf(contentType))) {
        return *text;
    }
    if (previewKind(contentType) == PreviewKind::html) {
        if (auto text = decodeAs(declaredHtmlCharset(body))) {
            return *text;
        }
    }
    // Most unlabelled text on the web is UTF-8, and text in a single-byte charset that
    // happens to be valid UTF-8 is rare; Latin-1 decodes any bytes at all.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // For example, the byte E9 followed by a space is not valid UTF-8, so the whole body is read
    // as Latin-1 and the byte becomes "é".
    return utf8.hasError() ? QString::fromLatin1(body) : text;
}

void fetchPreview(const std::shared_ptr<URLIntent>& intent, QObject* context,
                  std::function<void(PreviewResult)> done, const PreviewLimits& limits) {
    // Read as intake read it, so a stray "%" is fetched as itself, not escaped twice.
    const QUrl url = intent->urlAsUrl().value_or(QUrl());
    if (!CappedGet::isFetchable(url)) {
        // A file or other local link is never read: the card is for web pages.
        QTimer::singleShot(0, context, [done = std::move(done)]() { done(PreviewResult{}); });
        return;
    }
    CappedGet::Limits getLimits;
    getLimits.timeout = limits.timeout;
    getLimits.maxBytes = limits.maxBytes;
    // Copied because the callbacks run after this function has returned, when the `limits`
    // reference may no longer be valid.
    const qint64 maxBytes = limits.maxBytes;
    CappedGet::start(
        url, getLimits, context,
        [maxBytes](const CappedGet::Result& headers) {
            // Returning false ends the request before the body is read, with the outcome
            // `declined`.
            return previewKind(headers.contentType) != PreviewKind::none &&
                   !tooLong(headers.contentLength, maxBytes);
        },
        [intent, maxBytes, done = std::move(done)](const CappedGet::Result& response) {
            PreviewResult result;
            switch (response.outcome) {
                case CappedGet::Outcome::failed:
                    result.error = response.error;
                    break;
                case CappedGet::Outcome::declined:
                // A page of the wrong kind or size is not an error: `done` gets a result with
                // `filled` false and no error text.
                case CappedGet::Outcome::tooLarge:
                    break;
                case CappedGet::Outcome::complete:
                    // A reply without an HTTP status can complete without the header callback
                    // having run; its content type is then empty and it stops here.
                    if (previewKind(response.contentType) == PreviewKind::none ||
                        tooLong(response.contentLength, maxBytes)) {
                        break;
                    }
                    try {
                        // apply can throw after the decoding has begun, so it must not work on the
                        // shared intent directly.
                        URLIntent updated = *intent;
                        apply(updated, response);
                        *intent = std::move(updated);
                        result.filled = true;
                    } catch (const std::exception& error) {
                        result.error = QString::fromUtf8(error.what());
                    }
                    break;
            }
            done(std::move(result));
        });
}

}  // namespace fw
