/*
 * Checks, without a network, the steps between a response and a preview: judging its kind from the
 * content type, decoding its bytes, and reading title, image and description out of the HTML.
 * Decoding and reading throw std::runtime_error when they cannot go on, while the kind and size
 * functions answer with none or 0. Most tests are tables whose inputs are chosen so that a wrong
 * rule gives a visibly different value. One test starts a separate program, because whether a
 * module can be loaded depends on where the program lies.
 */
#include "intents/fetch_preview.h"
#include "intents/parse_size.h"
#include "intents/social_media_card.h"
#include "support/test_env.h"
#include "test_config.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fw {
namespace {

// Multiplies width by height for each pair in the text and keeps the largest product: "192x192
// 16x16" gives 36864, not 256. Missing, empty or unusable text gives 0. A product too large for 64
// bits stops at the largest value instead of wrapping round, while zero times an enormous number
// is still 0.
TEST(ParseSize, LargestAreaOfAllPairs) {
    const struct {
        std::optional<QString> text;
        std::int64_t area;
    } cases[] = {
        {std::nullopt, 0},
        {QString(), 0},
        {QStringLiteral("any"), 0},
        {QStringLiteral("16x16 32x32"), 1024},
        {QStringLiteral("48 X 48"), 2304},
        {QStringLiteral("192x192 16x16"), 36864},
        {QStringLiteral("10x"), 0},
        {QStringLiteral("0x99999999999999999999999"), 0},
        {QStringLiteral("99999999999x99999999999"), std::numeric_limits<std::int64_t>::max()},
        // Only ASCII digits are sizes.
        {QStringLiteral("\u0663x\u0663"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSize(c.text), c.area)
            << c.text.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Upper and lower case, spaces around the type and anything after the semicolon make no
// difference. Besides HTML, the text types here count as plain, and so do JSON and YAML. A missing
// or other type gives none, for which a fetch leaves the intent as it was.
TEST(PreviewKind, MediaTypeAloneDecides) {
    const struct {
        const char* contentType;
        PreviewKind kind;
    } cases[] = {
        {"", PreviewKind::none},
        {"text/html", PreviewKind::html},
        {"TEXT/HTML; Charset=UTF-8", PreviewKind::html},
        {"  text/html ;", PreviewKind::html},
        {"text/plain", PreviewKind::plain},
        {"application/json", PreviewKind::plain},
        {"application/yaml", PreviewKind::plain},
        {"text/x-c", PreviewKind::plain},
        {"text/css", PreviewKind::plain},
        {"image/png", PreviewKind::image},
        {"Image/SVG+XML", PreviewKind::image},
        {"application/zip", PreviewKind::none},
        {"application/octet-stream", PreviewKind::none},
        {"video/mp4", PreviewKind::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(previewKind(c.contentType), c.kind) << c.contentType;
    }
}

// The charset may be quoted and written in either case. The byte E9 is an accented e in Latin-1
// but incomplete as UTF-8, so it shows which of the two was used. With "utf-8//IGNORE" a converter
// that took the suffix as a flag would drop that byte and return "caf"; keeping the letter proves
// that the name was refused.
TEST(DecodeBody, CharsetOfTheContentType) {
    const struct {
        const char* contentType;
        QByteArray body;
        QString text;
    } cases[] = {
        {"text/plain", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=utf-8", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=\"UTF-8\"", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=iso-8859-1", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=windows-1251", "\xcf\xf0\xe8", QStringLiteral("\u041f\u0440\u0438")},
        {"text/plain; charset=Shift_JIS", "\x93\xfa\x96\x7b", QStringLiteral("\u65e5\u672c")},
        {"text/plain; charset=koi8-r", "\xf0\xd2\xc9", QStringLiteral("\u041f\u0440\u0438")},
        // Unknown names, and names that would carry conversion flags, fall back to Latin-1.
        {"text/plain; charset=x-no-such-charset", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=utf-8//IGNORE", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=", "caf\xe9", QStringLiteral("caf\u00e9")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBody(c.body, c.contentType), c.text) << c.contentType;
    }
}

// Without a charset from the server: the page's own declaration, then UTF-8 when the bytes are
// valid UTF-8, then Latin-1.
TEST(DecodeBody, HeaderThenDeclarationThenUtf8ThenLatin1) {
    // The bytes C3 A9 are one accented letter in UTF-8 and two characters in Latin-1, so the
    // expected text shows which rule won. Where a declaration names iso-8859-1, the two characters
    // are right even though the bytes are valid UTF-8. The last row would spell the surrogate
    // U+D800, which UTF-8 does not allow, so its three bytes become three Latin-1 characters.
    const struct {
        const char* name;
        const char* contentType;
        QByteArray body;
        QString text;
    } cases[] = {
        {"the header wins over the page", "text/html; charset=iso-8859-1",
         "<meta charset=\"utf-8\">caf\xc3\xa9",
         QStringLiteral("<meta charset=\"utf-8\">caf\u00c3\u00a9")},
        {"meta charset", "text/html", "<meta charset=\"windows-1251\">\xcf\xf0\xe8",
         QStringLiteral("<meta charset=\"windows-1251\">\u041f\u0440\u0438")},
        {"meta http-equiv", "text/html",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
         "</head><body>\xf0\xd2\xc9</body></html>",
         QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                        "charset=koi8-r\"></head><body>\u041f\u0440\u0438</body></html>")},
        {"the declaration wins over valid UTF-8", "text/html",
         "<meta charset=\"iso-8859-1\">caf\xc3\xa9",
         QStringLiteral("<meta charset=\"iso-8859-1\">caf\u00c3\u00a9")},
        {"a UTF-16 declaration in ASCII-compatible text means UTF-8", "text/html",
         "<meta charset=\"utf-16le\">caf\xc3\xa9",
         QStringLiteral("<meta charset=\"utf-16le\">caf\u00e9")},
        {"an unknown declaration counts as none", "text/html",
         "<meta charset=\"x-no-such-charset\">caf\xc3\xa9",
         QStringLiteral("<meta charset=\"x-no-such-charset\">caf\u00e9")},
        {"valid UTF-8 page", "text/html", "<title>Caf\xc3\xa9</title>",
         QStringLiteral("<title>Caf\u00e9</title>")},
        {"valid UTF-8 text", "text/plain", "caf\xc3\xa9 \xe6\x97\xa5",
         QStringLiteral("caf\u00e9 \u65e5")},
        {"plain text has no declaration", "text/plain", "<meta charset=\"windows-1251\">\xc3\xa9",
         QStringLiteral("<meta charset=\"windows-1251\">\u00e9")},
        {"Latin-1 page", "text/html", "<title>Caf\xe9</title>",
         QStringLiteral("<title>Caf\u00e9</title>")},
        {"cut-off UTF-8 is Latin-1", "text/plain", "caf\xc3", QStringLiteral("caf\u00c3")},
        {"UTF-8 surrogates are Latin-1", "text/plain", "\xed\xa0\x80",
         QStringLiteral("\u00ed\u00a0\u0080")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBody(c.body, c.contentType), c.text) << c.name;
    }
}

// A charset named by the server is binding: bytes that do not fit it raise an error instead of
// falling back to Latin-1, as they do when the header names none.
TEST(DecodeBody, UndecodableBytesAreAnError) {
    // After E9 a continuation byte has to follow, and "!" is not one.
    EXPECT_THROW(decodeBody("caf\xe9!", "text/plain; charset=utf-8"), std::runtime_error);
    // The text ends in the middle of a two-byte sequence.
    EXPECT_THROW(decodeBody("\xc3", "text/plain; charset=utf-8"), std::runtime_error);
    EXPECT_THROW(decodeBody("\xed\xa0\x80", "text/plain; charset=utf-8"), std::runtime_error);
}

// The base for relative addresses. The folder in its path matters: "/favicon.ico" resolves to the
// root of the host, while "img/i.png" resolves to /dir/img/i.png.
const QUrl kPage(QStringLiteral("https://example.org/dir/page.html"));

// Reads the literal as UTF-8 before parsing, so the reader gets decoded text, just as it would
// after decodeBody().
SocialMediaCard card(const char* html) {
    return readSocialMediaCard(QString::fromUtf8(html), kPage);
}

// Meta tags win over the title element and over icons, and those step in when there is no such
// tag. A tag that is present but empty still counts, so its field is an empty string and not
// unset; for an image it also must not resolve to the page's own address.
TEST(SocialMediaCard, MetaTagsFirstThenFallbacks) {
    // Among icons the largest area in the "size" attribute wins, so 192x192 with 36864 beats 16x16
    // with 256. Without that attribute the areas are equal and the first icon stays, which is also
    // why the 64x64 given under "sizes" does not win.
    const struct {
        const char* name;
        const char* html;
        SocialMediaCard expected;
    } cases[] = {
        {"meta tags",
         "<html><head><title>T</title>"
         "<meta property=\"og:title\" content=\"OG title\">"
         "<meta property=\"og:image\" content=\"https://img.example/x.png\">"
         "<meta property=\"og:description\" content=\"OG desc\">"
         "<link rel=\"icon\" href=\"/favicon.ico\"></head><body></body></html>",
         {QStringLiteral("OG title"), QStringLiteral("https://img.example/x.png"),
          QStringLiteral("OG desc")}},
        {"twitter and name=description",
         "<html><head><meta property=\"twitter:title\" content=\"TW\">"
         "<meta name=\"description\" content=\"named\"></head></html>",
         {QStringLiteral("TW"), std::nullopt, QStringLiteral("named")}},
        {"an empty meta title counts",
         "<html><head><title>T</title><meta property=\"og:title\" content=\"\"></head></html>",
         {QString(), std::nullopt, std::nullopt}},
        {"title element",
         "<html><head><title>Just a title</title></head></html>",
         {QStringLiteral("Just a title"), std::nullopt, std::nullopt}},
        {"nothing at all",
         "<html><head></head><body><p>x</p></body></html>",
         {std::nullopt, std::nullopt, std::nullopt}},
        {"largest icon by size",
         "<html><head><link rel=\"icon\" size=\"16x16\" href=\"https://a.example/16.png\">"
         "<link rel=\"apple-touch-icon\" size=\"192x192\" href=\"https://a.example/192.png\">"
         "</head></html>",
         {std::nullopt, QStringLiteral("https://a.example/192.png"), std::nullopt}},
        {"without sizes the first icon wins",
         "<html><head><link rel=\"shortcut icon\" href=\"https://a.example/first.ico\">"
         "<link rel=\"icon\" href=\"https://a.example/second.ico\"></head></html>",
         {std::nullopt, QStringLiteral("https://a.example/first.ico"), std::nullopt}},
        {"sizes (plural) is not the attribute read",
         "<html><head><link rel=\"icon\" sizes=\"16x16\" href=\"https://a.example/a.ico\">"
         "<link rel=\"icon\" sizes=\"64x64\" href=\"https://a.example/b.ico\"></head></html>",
         {std::nullopt, QStringLiteral("https://a.example/a.ico"), std::nullopt}},
        {"relative icon resolved against the page",
         "<html><head><link rel=\"icon\" href=\"/favicon.ico\"></head></html>",
         {std::nullopt, QStringLiteral("https://example.org/favicon.ico"), std::nullopt}},
        {"icon relative to the page's folder",
         "<html><head><link rel=\"icon\" href=\"img/i.png\"></head></html>",
         {std::nullopt, QStringLiteral("https://example.org/dir/img/i.png"), std::nullopt}},
        {"relative og:image resolved against the page",
         "<html><head><meta property=\"og:image\" content=\" /pics/card.png \"></head></html>",
         {std::nullopt, QStringLiteral("https://example.org/pics/card.png"), std::nullopt}},
        {"scheme-relative twitter:image",
         "<html><head><meta property=\"twitter:image\" content=\"//cdn.example/c.png\">"
         "</head></html>",
         {std::nullopt, QStringLiteral("https://cdn.example/c.png"), std::nullopt}},
        {"image relative to the page's folder",
         "<html><head><meta property=\"image\" content=\"c.png?s=1\"></head></html>",
         {std::nullopt, QStringLiteral("https://example.org/dir/c.png?s=1"), std::nullopt}},
        {"an empty og:image is not the page",
         "<html><head><meta property=\"og:image\" content=\"\"></head></html>",
         {std::nullopt, QString(), std::nullopt}},
        {"other link kinds are not icons",
         "<html><head><link rel=\"stylesheet\" href=\"/s.css\"></head></html>",
         {std::nullopt, std::nullopt, std::nullopt}},
        {"no html element written: the parser supplies one",
         "<title>Bare</title>",
         {QStringLiteral("Bare"), std::nullopt, std::nullopt}},
        {"capitalised tags and attributes",
         "<HTML><HEAD><META PROPERTY=\"og:title\" CONTENT=\"Loud\"></HEAD></HTML>",
         {QStringLiteral("Loud"), std::nullopt, std::nullopt}},
        // The text is already decoded; the page's own charset claim must not re-decode it.
        {"meta charset ignored",
         "<html><head><meta charset=\"iso-8859-1\"><title>caf\xc3\xa9</title></head></html>",
         {QStringLiteral("caf\u00e9"), std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SocialMediaCard got = card(c.html);
        // Compares the fields one by one, so a failure names the field that differs. An empty
        // QString equals a null one in Qt, but neither equals an unset field.
        EXPECT_EQ(got.title, c.expected.title);
        EXPECT_EQ(got.image, c.expected.image);
        EXPECT_EQ(got.description, c.expected.description);
    }
}

// Empty text gives the parser nothing to build an html element from, unlike the bare title above,
// for which it supplies one.
TEST(SocialMediaCard, NoHtmlElementIsAnError) {
    EXPECT_THROW(card(""), std::runtime_error);
}

// Pages are parsed by a module loaded on the first read. The same program reads beside its
// modules and, copied away from them, fails the read with the reason, as a fetched preview then
// does, instead of crashing or reading the page some other way.
TEST(SocialMediaCard, WithoutTheHtmlModuleEveryReadFailsAndSaysWhy) {
    // Has to live until the last process has ended, because the copied program lies in it.
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString probe = QStringLiteral(FW_BIN_DIR "/page_and_site_probe");
    const QString withoutModules = test::copyProgramWithoutModules(probe, alone.path());
    // An empty path means there is no copy to run, so the test stops here instead of starting
    // nothing.
    ASSERT_FALSE(withoutModules.isEmpty());
    // The first row sends raw KOI8-R bytes, so the probe has to decode the page by its own
    // declaration before reading the title. The second shows that an empty page has a message of
    // its own, distinct from the one for a module that cannot be loaded.
    const struct {
        const char* name;
        QString program;
        QByteArray page;
        QString output;  // a pattern
    } cases[] = {
        {"beside its modules", probe, "<meta charset=\"koi8-r\"><title>\xf0\xd2\xc9</title>",
         QStringLiteral("\u041f\u0440\u0438\n")},
        {"a page without html", probe, "", QStringLiteral("error: The page has no html element\n")},
        // The loader's own reason follows the module's name.
        {"without them", withoutModules, "<title>T</title>",
         QStringLiteral("error: Cannot load forkwise-html\\.so: \\S.*\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(c.program, {QStringLiteral("card")});
        process.write(c.page);
        // Closing the channel marks the end of the page. For the empty page it is the one sign the
        // probe gets that no input will come.
        process.closeWriteChannel();
        // Blocking is fine in this test: the probe takes its page from standard input and needs no
        // server in this process.
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // A failed read is reported in the output and still ends with 0, so another code means
        // that the probe itself broke down.
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The whole output must match. In the last pattern "\S" demands some reason after the
        // module's name, while its wording is left to the loader.
        EXPECT_TRUE(
            QRegularExpression(QRegularExpression::anchoredPattern(c.output)).match(out).hasMatch())
            << out.toStdString();
    }
}

// A page that gives just a title must also clear the old image and description; otherwise the
// intent would show a new title beside a picture from an earlier page. Plain text behaves
// differently in a fetch and leaves the image alone.
TEST(SocialMediaCard, ExtractOverwritesAllThreeFields) {
    URLIntent intent(QStringLiteral("https://example.org/"));
    intent.title = QStringLiteral("old");
    intent.image = QStringLiteral("old");
    intent.description = QStringLiteral("old");
    extractSocialMediaCardDetails(
        intent, QStringLiteral("<html><head><title>New</title></head></html>"), kPage);
    EXPECT_EQ(intent.title, QStringLiteral("New"));
    // Unset, not empty: the page had neither an image tag nor an icon.
    EXPECT_EQ(intent.image, std::nullopt);
    EXPECT_EQ(intent.description, std::nullopt);
}

}  // namespace
}  // namespace fw
