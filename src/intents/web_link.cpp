#include "intents/web_link.h"

#include <QByteArray>
#include <QStringList>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace fw {

namespace {

bool isHexDigit(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A "%" that does not start an escape stands for itself, as in a browser. Escaping only those
// keeps the escapes that are there: the parser's own repair would escape every "%" of the part.
QString escapeLonePercents(const QString& text) {
    if (!text.contains(u'%')) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
                            isHexDigit(text[i + 2]);
        if (text[i] == u'%' && !escape) {
            out += QLatin1String("%25");
        } else {
            out += text[i];
        }
    }
    return out;
}

// The schemes whose links a browser reads with hosts, and with "\" as "/".
bool isSpecialScheme(QStringView scheme) {
    static constexpr std::array<std::u16string_view, 6> kSpecial = {u"http", u"https", u"file",
                                                                    u"ftp",  u"ws",    u"wss"};
    return std::any_of(kSpecial.begin(), kSpecial.end(), [&](std::u16string_view special) {
        return scheme.compare(QStringView(special), Qt::CaseInsensitive) == 0;
    });
}

// The scheme of `text` ("" when it has none): a letter, then letters, digits, "+", "-", ".".
QStringView schemeOf(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !text[0].isLetter() || text[0].unicode() >= 0x80) {
        return {};
    }
    const QStringView scheme = text.left(colon);
    const bool valid = std::all_of(scheme.begin(), scheme.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
    });
    return valid ? scheme : QStringView();
}

// What a browser does to a text before it reads it as a link.
QString browserReading(const QString& text) {
    auto isTrimmed = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(text[end - 1])) {
        --end;
    }
    QString read;
    read.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        if (text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r') {
            read += text[i];
        }
    }
    if (isSpecialScheme(schemeOf(read))) {
        // Up to the query or fragment a backslash is a slash (and ends the authority).
        const qsizetype stop = [&read]() {
            const qsizetype query = read.indexOf(u'?');
            const qsizetype fragment = read.indexOf(u'#');
            if (query < 0 || fragment < 0) {
                return std::max(query, fragment) < 0 ? read.size() : std::max(query, fragment);
            }
            return std::min(query, fragment);
        }();
        for (qsizetype i = 0; i < stop; ++i) {
            if (read[i] == u'\\') {
                read[i] = u'/';
            }
        }
    }
    return read;
}

// One part of an IPv4 address: decimal, octal after a leading 0, hexadecimal after 0x (where no
// digit at all is 0). Nothing when it is no number.
std::optional<std::uint64_t> ipv4Number(QStringView part) {
    if (part.isEmpty()) {
        return std::nullopt;
    }
    int base = 10;
    if (part.size() >= 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
        base = 16;
        part = part.mid(2);
    } else if (part.size() >= 2 && part[0] == u'0') {
        base = 8;
        part = part.mid(1);
    }
    if (part.isEmpty()) {
        return 0;
    }
    if (part.size() > 12) {
        return std::nullopt;  // beyond any address; keeps the sum below from overflowing
    }
    std::uint64_t value = 0;
    for (QChar c : part) {
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - u'0'
                          : isHexDigit(c)                   ? (c.unicode() | 0x20) - u'a' + 10
                                                            : 99;
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Whether a browser takes `host` for an IPv4 address: its last label is a number.
bool endsInNumber(QStringView host) {
    QStringList labels = host.toString().split(u'.');
    if (labels.size() > 1 && labels.last().isEmpty()) {
        labels.removeLast();
    }
    const QString& last = labels.last();
    if (!last.isEmpty() && std::all_of(last.begin(), last.end(),
                                       [](QChar c) { return c.unicode() < 0x80 && c.isDigit(); })) {
        return true;
    }
    return last.startsWith(u"0x", Qt::CaseInsensitive) && ipv4Number(last).has_value();
}

// The address a browser reads in a host that ends in a number, as four decimal parts; nothing
// when it is no address (the browser then refuses the link).
std::optional<QString> ipv4Address(QStringView host) {
    QList<QStringView> parts = host.split(u'.');
    if (parts.size() > 1 && parts.last().isEmpty()) {
        parts.removeLast();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::uint64_t address = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<std::uint64_t> number = ipv4Number(parts[i]);
        const bool last = i + 1 == parts.size();
        if (!number || (!last && *number > 255)) {
            return std::nullopt;
        }
        if (!last) {
            address = (address << 8) | *number;
            continue;
        }
        const auto rest = static_cast<unsigned>(5 - parts.size());  // bytes the last part fills
        if (*number >= (std::uint64_t{1} << (8 * rest))) {
            return std::nullopt;
        }
        address = (address << (8 * rest)) | *number;
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool isForbiddenInDomain(QChar c) {
    static constexpr std::u16string_view kForbidden = u" #%/:<>?@[\\]^|";
    return c.unicode() <= 0x20 || c.unicode() == 0x7F ||
           kForbidden.find(c.unicode()) != std::u16string_view::npos;
}

QString ipv6Text(const in6_addr& address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    inet_ntop(AF_INET6, &address, text.data(), text.size());
    return QString::fromLatin1(text.data());
}

// The host a browser reads in the host text of a link (percent escapes still in), in ASCII;
// nothing when it refuses it.
std::optional<QString> browserHost(QStringView written, bool isFile) {
    if (written.startsWith(u'[')) {
        // An IPv6 address; a browser decodes no escape in it.
        in6_addr address{};
        const QByteArray bare = written.mid(1, written.size() - 2).toLatin1();
        if (written.contains(u'%') || inet_pton(AF_INET6, bare.constData(), &address) != 1) {
            return std::nullopt;
        }
        return ipv6Text(address);
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(written.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) {
        return std::nullopt;  // not UTF-8
    }
    QString host;
    if (isAscii(decoded) && !decoded.contains(QLatin1String("xn--"), Qt::CaseInsensitive)) {
        host = decoded.toLower();
    } else {
        host = QString::fromLatin1(QUrl::toAce(decoded, QUrl::IgnoreIDNWhitelist));
        if (host.isEmpty()) {
            return std::nullopt;
        }
        for (QStringView label : QStringView(host).split(u'.')) {
            // Punycode that decodes to nothing is refused by a browser.
            if (label.startsWith(u"xn--") &&
                QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist) == label) {
                return std::nullopt;
            }
        }
    }
    if (std::any_of(host.begin(), host.end(), isForbiddenInDomain)) {
        return std::nullopt;
    }
    if (!host.isEmpty() && endsInNumber(host)) {
        return ipv4Address(host);
    }
    if (isFile && host == u"localhost") {
        return QString();
    }
    return host;
}

// The host text of a link that has an authority ("scheme://"), percent escapes still in;
// nothing when a browser would find none or one a parser may split otherwise.
std::optional<QStringView> writtenHost(QStringView read, qsizetype authorityStart) {
    QStringView authority = read.mid(authorityStart);
    const auto end = std::find_if(authority.begin(), authority.end(),
                                  [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    authority = authority.left(end - authority.begin());
    // A browser ends the user's name and password at the last "@".
    QStringView hostAndPort = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        return hostAndPort.left(close + 1);
    }
    const qsizetype colon = hostAndPort.indexOf(u':');
    return colon < 0 ? hostAndPort : hostAndPort.left(colon);
}

// The host a parsed link names, in the form browserHost() gives.
QString parsedHost(const QUrl& url, bool isFile) {
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host.contains(u':')) {
        in6_addr address{};
        return inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1 ? ipv6Text(address)
                                                                               : host;
    }
    if (!host.isEmpty() && endsInNumber(host)) {
        return ipv4Address(host).value_or(host);
    }
    return isFile && host == u"localhost" ? QString() : host;
}

bool isDriveLetter(QStringView segment) {
    return segment.size() == 2 && segment[0].isLetter() && segment[0].unicode() < 0x80 &&
           (segment[1] == u':' || segment[1] == u'|');
}

// The path with its "." and ".." segments resolved, as a browser resolves them before it asks
// for the page ("/safe/../admin" is "/admin"); escapes of dots are already decoded by the parser.
// A file link's drive letter is never climbed out of.
QString withoutDotSegments(const QString& path, bool isFile) {
    const QStringList segments = path.split(u'/');
    if (!segments.contains(QStringLiteral(".")) && !segments.contains(QStringLiteral(".."))) {
        return path;
    }
    QStringList kept;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == u"..") {
            if (!kept.isEmpty() && !(isFile && kept.size() == 1 && isDriveLetter(kept.front()))) {
                kept.removeLast();
            }
        } else if (segment != u".") {
            kept.append(segment);
            continue;
        }
        if (last) {
            kept.append(QString());  // "/a/.." is the folder "/", not the file "a"
        }
    }
    return u'/' + kept.join(u'/');
}

}  // namespace

std::optional<WebLink> readWebLink(const QString& text) {
    WebLink link{browserReading(text), {}};
    link.url = QUrl(escapeLonePercents(link.text), QUrl::TolerantMode);
    if (!link.url.isValid()) {
        return std::nullopt;
    }
    const QStringView scheme = schemeOf(link.text);
    if (!isSpecialScheme(scheme)) {
        return link;
    }
    const qsizetype afterScheme = scheme.size() + 1;
    const QStringView rest = QStringView(link.text).mid(afterScheme);
    const bool isFile = scheme.compare(u"file", Qt::CaseInsensitive) == 0;
    if (!rest.startsWith(u"//")) {
        // Without "//" a browser still finds a host in a web link ("https:example.org"); a
        // file link has none.
        return isFile ? std::optional(link) : std::nullopt;
    }
    if (!isFile && rest.startsWith(u"///")) {
        return std::nullopt;  // a browser skips every slash to the host, the parser none
    }
    if (isFile && rest.size() >= 4 && rest[2].isLetter() && (rest[3] == u':' || rest[3] == u'|') &&
        (rest.size() == 4 || QStringView(u"/?#").contains(rest[4]))) {
        return std::nullopt;  // a drive letter: a path to a browser, a host to the parser
    }
    const std::optional<QStringView> written = writtenHost(link.text, afterScheme + 2);
    if (!written) {
        return std::nullopt;
    }
    const std::optional<QString> host = browserHost(*written, isFile);
    if (!host || parsedHost(link.url, isFile) != *host) {
        return std::nullopt;
    }
    if (!host->contains(u':') && link.url.host(QUrl::EncodeUnicode).toLower() != *host) {
        // The same host written otherwise (127.0.0.1. or 0x7f.1, file://localhost): the
        // browser's form.
        link.url.setHost(*host);
    }
    const QString path = link.url.path(QUrl::FullyEncoded);
    if (const QString resolved = withoutDotSegments(path, isFile); resolved != path) {
        link.url.setPath(resolved, QUrl::TolerantMode);
    }
    return link;
}

QString linkForBrowser(const QString& text) {
    const std::optional<WebLink> link = readWebLink(text);
    return link ? link->text : text;
}

QString unicodeHostForm(const QString& host) {
    if (isAscii(host) && !host.contains(QLatin1String("xn--"), Qt::CaseInsensitive)) {
        return host;
    }
    QStringList labels = host.split(u'.');
    for (QString& label : labels) {
        if (isAscii(label) && !label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive)) {
            continue;
        }
        const QString mapped =
            QUrl::fromAce(QUrl::toAce(label, QUrl::IgnoreIDNWhitelist), QUrl::IgnoreIDNWhitelist);
        if (!mapped.isEmpty()) {
            label = mapped;
        }
    }
    return labels.join(u'.');
}

}  // namespace fw
