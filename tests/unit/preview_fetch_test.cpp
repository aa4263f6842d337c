/*
 * Runs preview fetches and picture-cache reads against small HTTP servers that live in the test
 * process, so every wait has to keep the event loop turning or nothing would be answered. Most
 * fetch tests start from an intent with old card fields, fetch once, and look at both the result
 * and the fields. Three outcomes are told apart: filled, not filled without an error, and an
 * error; in the last two the old fields must survive. The cache tests instead look at the files
 * left on disk, their ages, sizes and permissions.
 */
#include "intents/fetch_preview.h"
#include "intents/image_cache.h"
#include "support/http_test_server.h"
#include "support/test_env.h"
#include "test_config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <tuple>

// googletest finds this printer through the namespace of its argument. QString is a global type,
// so the function has to stay outside namespace fw to be picked up.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw {
namespace {

using Response = test::HttpTestServer::Response;
using namespace std::chrono_literals;

// What a fetch reported, together with a copy of the intent taken after the callback ran, so a
// test can compare the two.
struct Fetched {
    PreviewResult result;
    URLIntent intent;
};

// An intent whose preview fields show whether the fetch touched them.
URLIntent withOldCard(const QString& url) {
    // The three texts must stay equal to those in kOldCard below, which the tests compare against
    // to prove that nothing was written.
    URLIntent intent(url);
    intent.title = QStringLiteral("old title");
    intent.image = QStringLiteral("old image");
    intent.description = QStringLiteral("old description");
    return intent;
}

using Card = std::tuple<std::optional<QString>, std::optional<QString>, std::optional<QString>>;
// Puts the three preview fields into one tuple, so a single comparison covers them and tells an
// unset field from an empty one.
Card cardOf(const URLIntent& intent) {
    return {intent.title, intent.image, intent.description};
}
// Matches what withOldCard() sets. A fetch that is refused or fails must leave exactly these
// values behind.
const Card kOldCard{QStringLiteral("old title"), QStringLiteral("old image"),
                    QStringLiteral("old description")};

// Starts one fetch and turns the event loop until the callback has stored a result, which makes
// the asynchronous call look synchronous to the tests. The intent is shared with the fetcher, and
// the caller gets a copy of its final state. Leaving out the limits uses the default ones.
Fetched fetch(const QString& url, const PreviewLimits& limits = {}) {
    auto intent = std::make_shared<URLIntent>(withOldCard(url));
    QObject context;
    std::optional<PreviewResult> result;
    fetchPreview(
        intent, &context, [&](PreviewResult r) { result = std::move(r); }, limits);
    // An EXPECT rather than an ASSERT, because a googletest ASSERT returns without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(test::processEventsUntil([&] { return result.has_value(); }, 30s))
        << url.toStdString();
    return {result.value_or(PreviewResult{false, QStringLiteral("no result")}), *intent};
}

// The largest size the kernel lets a TCP socket's receive or send buffer grow to ("tcp_rmem" or
// "tcp_wmem"); 32 MiB, more than any default, when it cannot be read.
qint64 largestTcpBuffer(const char* name) {
    // The file holds three numbers: smallest, default and largest size. They are separated by
    // tabs, which simplified() turns into single spaces, so "4096\t131072\t6291456" splits into
    // three parts and 6291456 is returned. Any other number of parts falls back to the same 32 MiB
    // as an unreadable file.
    QFile file(QStringLiteral("/proc/sys/net/ipv4/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return qint64{32} * 1048576;
    }
    const QList<QByteArray> sizes = file.readAll().simplified().split(' ');
    return sizes.size() == 3 ? sizes[2].toLongLong() : qint64{32} * 1048576;
}

// An empty content type leaves the header out altogether, which is how the "/no-type" case gets a
// response without one.
Response page(const QByteArray& contentType, const QByteArray& body) {
    Response r;
    if (!contentType.isEmpty()) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(contentType)));
    }
    r.body = body;
    return r;
}

// The location is sent as given. The tests pass bare paths, so the fetcher has to resolve them
// against the address that redirected.
Response redirectTo(const QByteArray& location) {
    Response r;
    r.status = "302 Found";
    r.headers.append(qMakePair(QByteArray("Location"), QByteArray(location)));
    return r;
}

// googletest builds a new fixture for each test, so routes and hit counts start afresh and a count
// of 1 means one request from that test.
class PreviewFetch : public ::testing::Test {
protected:
    test::HttpTestServer server;
};

// One table covers what is accepted and which fields are replaced. HTML replaces all three, so a
// missing one becomes unset; an image keeps the old description; plain text keeps the old image,
// and also the old description when there is just one line of text.
TEST_F(PreviewFetch, KindsSizesAndCharsets) {
    const QByteArray html =
        "<html><head><meta property=\"og:title\" content=\"Card\">"
        "<meta property=\"og:description\" content=\"About\">"
        "<link rel=\"icon\" href=\"/i.png\"></head></html>";
    // Exactly at the cap of 1048576 bytes, so it must be accepted. One byte becomes the title "T",
    // one is the line break, and the other 1048574 are the expected description.
    QByteArray exact(1048576, 'x');
    exact[0] = 'T';
    exact[1] = '\n';
    // One byte more than the cap, the smallest body that must be refused.
    QByteArray noLengthBig(1048577, 'y');

    // Without a Content-Length the size is unknown until the body has arrived; a small body must
    // still be accepted.
    Response noLength = page("text/plain", "first\nsecond");
    noLength.sendLength = false;
    // Nothing announces the size here, so the refusal has to come from counting the bytes
    // received.
    Response tooLongNoLength = page("text/plain", noLengthBig);
    tooLongNoLength.sendLength = false;
    // The reverse case: the body has five bytes but the header claims 1048577, so the claim alone
    // must be enough to refuse it. The server's own length is switched off so that this one
    // stands.
    Response headerOverCap = page("text/plain", "small");
    headerOverCap.sendLength = false;
    headerOverCap.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1048577")));
    // A length that is not a number is treated like a missing one, not as an error and not as too
    // large.
    Response badLength = page("text/plain", "short text");
    badLength.sendLength = false;
    badLength.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("many")));
    Response notFound = page("text/html", "<html><head><title>Gone</title></head></html>");
    notFound.status = "404 Not Found";

    const struct {
        const char* path;
        Response response;
        bool filled;
        std::optional<QString> title;
        std::optional<QString> image;
        std::optional<QString> description;
    } cases[] = {
        {"/html", page("text/html; charset=utf-8", html), true, QStringLiteral("Card"),
         server.url("/i.png"), QStringLiteral("About")},
        {"/caps", page("TEXT/HTML; CHARSET=UTF-8", "<html><head><title>Up</title></head></html>"),
         true, QStringLiteral("Up"), std::nullopt, std::nullopt},
        {"/no-type", page("", "<html><head><title>x</title></head></html>"), false, {}, {}, {}},
        {"/zip", page("application/zip", "PK\x03\x04"), false, {}, {}, {}},
        {"/image", page("image/png", "\x89PNG\r\n"), true, QStringLiteral("Image"),
         server.url("/image"), QStringLiteral("old description")},
        {"/one-line", page("text/plain", "\n  only line  \n\n"), true, QStringLiteral("only line"),
         QStringLiteral("old image"), QStringLiteral("old description")},
        {"/seven-lines", page("text/plain", "1\n2\n\n3\n 4 \n5\n6\n7\n"), true, QStringLiteral("1"),
         QStringLiteral("old image"), QStringLiteral("2 3 4 5")},
        {"/json", page("application/json", "{\n\"a\": 1\n}"), true, QStringLiteral("{"),
         QStringLiteral("old image"), QStringLiteral("\"a\": 1 }")},
        {"/exact-cap", page("text/plain", exact), true, QStringLiteral("T"),
         QStringLiteral("old image"), QString(1048574, u'x')},
        {"/header-over-cap", headerOverCap, false, {}, {}, {}},
        {"/no-length", noLength, true, QStringLiteral("first"), QStringLiteral("old image"),
         QStringLiteral("second")},
        {"/no-length-over-cap", tooLongNoLength, false, {}, {}, {}},
        {"/unparsable-length", badLength, true, QStringLiteral("short text"),
         QStringLiteral("old image"), QStringLiteral("old description")},
        {"/latin1", page("text/plain; charset=ISO-8859-1", "caf\xe9"), true,
         QStringLiteral("caf\u00e9"), QStringLiteral("old image"),
         QStringLiteral("old description")},
        {"/no-charset", page("text/plain", "caf\xe9"), true, QStringLiteral("caf\u00e9"),
         QStringLiteral("old image"), QStringLiteral("old description")},
        {"/cp1251",
         page("text/html; charset=windows-1251",
              "<html><head><title>\xcf\xf0\xe8\xe2\xe5\xf2</title></head></html>"),
         true, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"), std::nullopt, std::nullopt},
        {"/utf8-no-charset",
         page("text/html",
              "<html><head><title>Caf\xc3\xa9</title>"
              "<meta property=\"og:image\" content=\"/pics/card.png\"></head></html>"),
         true, QStringLiteral("Caf\u00e9"), server.url("/pics/card.png"), std::nullopt},
        {"/declared-charset",
         page("text/html",
              "<html><head><meta charset=\"windows-1251\">"
              "<title>\xcf\xf0\xe8\xe2\xe5\xf2</title></head></html>"),
         true, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"), std::nullopt, std::nullopt},
        // The status code is not examined: an error page is still a page.
        {"/not-found", notFound, true, QStringLiteral("Gone"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        server.route(c.path, c.response);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched got = fetch(server.url(c.path));
        // Holds for the refused rows too: a type that has no preview or a body over the cap is a
        // normal outcome, not an error.
        EXPECT_EQ(got.result.error, std::nullopt);
        EXPECT_EQ(got.result.filled, c.filled);
        if (c.filled) {
            EXPECT_EQ(got.intent.title, c.title);
            EXPECT_EQ(got.intent.image, c.image);
            EXPECT_EQ(got.intent.description, c.description);
        } else {
            EXPECT_EQ(cardOf(got.intent), kOldCard);
        }
    }
}

// Five ways to fail: undecodable text, a page without content, no answer in time, too many
// redirects and a refused connection. Each must report an error, say it filled nothing and leave
// the old fields alone, so no half-written card can remain.
TEST_F(PreviewFetch, ErrorsLeaveTheIntentUnchanged) {
    // In UTF-8 the byte E9 opens a three-byte sequence, and nothing follows it here. The same
    // bytes are accepted above when the header names Latin-1 or no charset; naming UTF-8 makes
    // them an error.
    server.route("/bad-utf8", page("text/plain; charset=utf-8", "caf\xe9"));
    server.route("/empty-html", page("text/html", ""));
    server.route("/silent", [] {
        Response r;
        r.silent = true;
        return r;
    }());
    // Builds /hop0 to /hop1 and so on up to /hop5 to /hop6, which makes six redirects, one more
    // than the chain of five that a later test follows with success.
    for (int i = 0; i < 6; ++i) {
        server.route("/hop" + QByteArray::number(i),
                     redirectTo("/hop" + QByteArray::number(i + 1)));
    }
    // The end of the chain is a page that would fill the card, so the failure can be put down to
    // the number of redirects and not to a missing target.
    server.route("/hop6", page("text/plain", "end"));

    QTcpServer closed;  // a port that was just free: nothing listens there now
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Port 0 let the system choose a free port. The address has to be built before close(), since
    // a server that is not listening reports port 0.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    // Used for the silent route alone, so that the test does not sit through the default timeout;
    // the other rows keep the default limits.
    PreviewLimits shortTimeout;
    shortTimeout.timeout = 300ms;
    const struct {
        QString url;
        PreviewLimits limits;
    } cases[] = {
        {server.url("/bad-utf8"), {}},
        {server.url("/empty-html"), {}},
        {server.url("/silent"), shortTimeout},
        {server.url("/hop0"), {}},  // six redirects: one too many
        {refused, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const Fetched got = fetch(c.url, c.limits);
        EXPECT_TRUE(got.result.error.has_value());
        EXPECT_FALSE(got.result.filled);
        EXPECT_EQ(cardOf(got.intent), kOldCard);
    }
}

// Five redirects, from /r1 through /r5 to /deep/page, are exactly as many as are followed. The
// relative "icon.png" tells which address was the base: the final page gives /deep/icon.png, while
// the address first asked for would give /icon.png.
TEST_F(PreviewFetch, FollowsFiveRedirectsAndResolvesIconsAgainstTheFinalPage) {
    server.route("/r1", redirectTo("/r2"));
    server.route("/r2", redirectTo("/r3"));
    server.route("/r3", redirectTo("/r4"));
    server.route("/r4", redirectTo("/r5"));
    server.route("/r5", redirectTo("/deep/page"));
    server.route(
        "/deep/page",
        page("text/html", "<html><head><link rel=\"icon\" href=\"icon.png\"></head></html>"));
    const Fetched got = fetch(server.url("/r1"));
    EXPECT_EQ(got.result.error, std::nullopt);
    EXPECT_TRUE(got.result.filled);
    EXPECT_EQ(got.intent.image, server.url("/deep/icon.png"));
    EXPECT_EQ(server.hits("/deep/page"), 1);
}

// Escaping must repair the lone percent sign without touching valid escapes: "%20" stays as it is
// instead of becoming "%2520", and the last "%" becomes "%25".
TEST_F(PreviewFetch, AStrayPercentIsFetchedAsItselfBesideRealEscapes) {
    server.route("/a%20b/100%25",
                 page("text/html", "<html><head><title>Hit</title></head></html>"));
    const Fetched got = fetch(server.url("/a%20b/100%"));
    EXPECT_EQ(got.result.error, std::nullopt);
    EXPECT_EQ(got.intent.title, QStringLiteral("Hit"));
    // The hit is counted under the escaped path, which shows what was really asked for, beyond the
    // title having arrived.
    EXPECT_EQ(server.hits("/a%20b/100%25"), 1);
}

// A body without an end can be stopped by the size cap or by the timeout. The result must come
// without an error, which shows that the cap ended it.
TEST_F(PreviewFetch, EndlessBodyIsCutOffWhileItStreams) {
    // Plain text is an accepted type, so the fetch gets as far as reading the body instead of
    // being refused for its kind.
    Response endless = page("text/plain", {});
    endless.endless = true;
    server.route("/endless", endless);
    const Fetched got = fetch(server.url("/endless"));
    EXPECT_EQ(got.result.error, std::nullopt);
    EXPECT_FALSE(got.result.filled);
    EXPECT_EQ(cardOf(got.intent), kOldCard);
    // The connection was dropped: the server soon cannot send any more.
    const qint64 sentAtEnd = server.endlessBytesSent();
    ASSERT_TRUE(test::processEventsUntil([&] { return server.endlessConnections() == 0; }));
    // Taken once no endless connection is left. Turning the loop again must not raise the count,
    // or the server would still be sending to someone.
    const qint64 sentLater = server.endlessBytesSent();
    test::drainEvents();
    EXPECT_EQ(server.endlessBytesSent(), sentLater);
    // The client read no more than its cap: what the server got rid of beyond it is what the
    // two sockets' kernel buffers can hold (their largest sizes) and the server's own queue.
    EXPECT_LT(sentAtEnd, PreviewLimits{}.maxBytes + largestTcpBuffer("tcp_rmem") +
                             largestTcpBuffer("tcp_wmem") + qint64{4} * 64 * 1024);
    // The fetcher is still usable afterwards. This also lets the network thread finish tearing
    // down the cut-off stream before the process ends, so none of it is left behind.
    server.route("/after", page("text/html", "<html><head><title>After</title></head></html>"));
    EXPECT_EQ(fetch(server.url("/after")).intent.title, QStringLiteral("After"));
}

// A file link, another scheme and text that is no link are all turned down quietly: no error,
// nothing filled, old fields kept.
TEST_F(PreviewFetch, OnlyWebLinksAreFetched) {
    test::TempHome home;
    const QString file = home.path() + QStringLiteral("/page.html");
    {
        // The local page really exists and has a title, so a fetcher that opened file links would
        // show "Local". The block closes the file, which puts its content on disk before the
        // fetch.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html><head><title>Local</title></head></html>");
    }
    for (const QString& url : {QUrl::fromLocalFile(file).toString(),
                               QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("not a link")}) {
        SCOPED_TRACE(url.toStdString());
        const Fetched got = fetch(url);
        EXPECT_EQ(got.result.error, std::nullopt);
        EXPECT_FALSE(got.result.filled);
        EXPECT_EQ(cardOf(got.intent), kOldCard);
    }
}

// The context object stands for the caller: once it is destroyed, the callback must not run, even
// though the request was already under way.
TEST_F(PreviewFetch, NothingIsDeliveredOnceTheCallerIsGone) {
    Response slow;
    // Keeps the request unanswered, so it is still pending when the context goes away.
    slow.silent = true;
    server.route("/slow", slow);
    auto intent = std::make_shared<URLIntent>(withOldCard(server.url("/slow")));
    // Declared outside the block, so that a late callback would still write to a living variable
    // and be noticed.
    bool called = false;
    {
        QObject context;
        fetchPreview(intent, &context, [&](const PreviewResult&) { called = true; });
        // Waits for the request to reach the server. Destroying the context earlier would test a
        // fetch that had hardly started.
        ASSERT_TRUE(test::processEventsUntil([&] { return server.hits("/slow") == 1; }));
    }
    // Gives a callback that was already queued the chance to run before the check.
    test::drainEvents();
    EXPECT_FALSE(called);
}

// The network code is a module loaded on the first fetch. The same program fetches beside its
// modules and, copied away from them, fails the fetch with the reason instead of crashing or
// never answering.
TEST_F(PreviewFetch, AFetchWithoutTheHttpModuleFailsAndSaysWhy) {
    server.route("/page", page("text/plain", "the page"));
    // Holds the copy of the probe and removes it at the end, so it has to outlive the processes
    // started below.
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString probe = QStringLiteral(FW_BIN_DIR "/http_get_probe");
    const struct {
        const char* where;
        QString program;
        QString output;  // a pattern: outcome, error, body
    } cases[] = {
        {"beside its modules", probe, QStringLiteral("complete\n\nthe page\n")},
        // The loader's own reason follows the module's name.
        {"without them", test::copyProgramWithoutModules(probe, alone.path()),
         QStringLiteral("failed\nCannot load forkwise-http\\.so: \\S.*\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(c.program.isEmpty());
        QProcess process;
        // The server answers from this process's event loop while the probe runs.
        process.start(c.program, {server.url("/page")});
        // Waiting with waitForFinished() would block the loop that serves the page, and the probe
        // would get no answer. A program that could not start also counts as not running; its
        // empty output then fails the pattern below.
        ASSERT_TRUE(
            test::processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30s));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // The probe ends with 0 after a failed fetch as well and tells the outcome in its output,
        // so another code means that it broke down.
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The anchored pattern has to match the whole output, so extra lines fail the test too. In
        // the failure pattern "\S" asks for at least one character of the reason.
        EXPECT_TRUE(
            QRegularExpression(QRegularExpression::anchoredPattern(c.output)).match(out).hasMatch())
            << out.toStdString();
    }
}

// The cache keeps what was used lately: a picture served from it counts as new again, pictures
// unused for too long go, and past the size limit the least recently used go first.
TEST(ImageCacheEviction, KeepsRecentlyUsedPicturesWithinTheLimits) {
    test::TempHome home;
    test::HttpTestServer http;
    // Offers a picture of the given size on the server and returns its address; nothing is cached
    // until get() is called with it.
    const auto picture = [&](const QByteArray& path, qsizetype size) {
        Response r = page("image/png", QByteArray(size, 'p'));
        http.route(path, r);
        return http.url(path);
    };
    const QString dir = ImageCache::directory();
    // No picture has been fetched yet, so the folder is made here for the files that are put in by
    // hand.
    ASSERT_TRUE(QDir().mkpath(dir));
    // Writes a cache file of a given size and sets its modification time back, which is the age
    // the cache goes by.
    const auto putOld = [&](const QString& file, qsizetype size, qint64 ageSeconds) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'o'));
        ASSERT_TRUE(out.flush());  // a later write would make the file new again
        ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                    QFileDevice::FileModificationTime));
    };
    constexpr qint64 kDay = qint64{24} * 3600;
    const QString used = picture("/used.png", 1000);
    putOld(dir + QStringLiteral("/stale"), 1000, 40 * kDay);
    // At 35 days this one is past the month as well. It survives only because serving it renews
    // its time before old files are cleared.
    putOld(ImageCache::fileFor(used), 1000, 35 * kDay);
    putOld(dir + QStringLiteral("/hourOld"), 400000, 3600);
    putOld(dir + QStringLiteral("/twoHoursOld"), 400000, qint64{2} * 3600);
    putOld(dir + QStringLiteral("/threeHoursOld"), 1000, qint64{3} * 3600);

    // Waits for the cache's answer and expects no error, whether the picture came from the disk or
    // from the server.
    const auto get = [&](const QString& url, const ImageCache::Limits& limits) {
        QObject context;
        std::optional<ImageCache::Result> result;
        ImageCache::get(
            url, &context, [&](ImageCache::Result r) { result = std::move(r); }, limits);
        EXPECT_TRUE(test::processEventsUntil([&] { return result.has_value(); }, 30s));
        EXPECT_EQ(result.value_or(ImageCache::Result{{}, QStringLiteral("none")}).error, QString());
    };
    const auto present = [&]() {
        QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
        // The cache chooses the file's name, so it is swapped for a readable one. That can change
        // its place in the list, hence the second sort.
        names.replaceInStrings(QFileInfo(ImageCache::fileFor(used)).fileName(),
                               QStringLiteral("used"));
        names.sort();
        return names;
    };

    ImageCache::Limits limits;  // a month unused, 50 MiB in all
    get(used, limits);
    EXPECT_EQ(http.hits("/used.png"), 0);  // served from the file

    const QString first = picture("/first.png", 1000);
    get(first, limits);
    const QString firstName = QFileInfo(ImageCache::fileFor(first)).fileName();
    QStringList expected{firstName, "hourOld", "threeHoursOld", "twoHoursOld", "used"};
    expected.sort();
    EXPECT_EQ(present(), expected);  // only the stale one is gone

    // With the second picture the files add up to 1103000 bytes. Removing threeHoursOld, the
    // oldest, leaves 1102000, still too much; removing twoHoursOld leaves 702000, which fits, so
    // hourOld stays.
    limits.maxTotalBytes = 1000000;
    const QString second = picture("/second.png", 300000);
    get(second, limits);
    const QString secondName = QFileInfo(ImageCache::fileFor(second)).fileName();
    expected = QStringList{firstName, secondName, "hourOld", "used"};
    expected.sort();
    EXPECT_EQ(present(), expected);
}

// The pictures tell which pages were kept: even with a umask that lets everyone read, the
// cache and its files are this user's alone.
TEST(ImageCacheEviction, PicturesAndTheirFoldersArePrivate) {
    test::TempHome home;
    test::HttpTestServer http;
    http.route("/p.png", page("image/png", QByteArray(100, 'p')));
    // With an empty mask the system takes no permissions away, so the modes seen below are the
    // ones the cache asked for. The mask belongs to the whole process, so it is put back before
    // the ASSERT that could leave the test early.
    const mode_t umask = ::umask(0);
    QObject context;
    std::optional<ImageCache::Result> result;
    ImageCache::get(http.url("/p.png"), &context,
                    [&](ImageCache::Result r) { result = std::move(r); });
    EXPECT_TRUE(test::processEventsUntil([&] { return result.has_value(); }, 30s));
    ::umask(umask);
    ASSERT_TRUE(result && result->error.isEmpty());
    // Keeps the permission bits and drops the file type: 0100600 becomes 0600. The structure
    // starts out zeroed, so a path that cannot be read gives 0 and fails the comparison.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(result->path), 0600u);
    EXPECT_EQ(modeOf(ImageCache::directory()), 0700u);
    // The folder above the cache folder must be closed to others as well.
    EXPECT_EQ(modeOf(QFileInfo(ImageCache::directory()).path()), 0700u);
}

}  // namespace
}  // namespace fw
