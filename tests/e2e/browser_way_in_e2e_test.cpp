// Links sent from inside a browser: a forkwise: address given to the launcher (as the desktop
// does for a bookmarklet or a page), and the extension's native messages to the real
// forkwise-native-host, over real pipes, to a real main instance whose rules run on them.

#include "browsers/native_messaging_hosts.h"
#include "e2e/e2e_support.h"
#include "intents/forkwise_address.h"
#include "support/http_test_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>

namespace fw::test {
namespace {

// A main instance whose one rule labels every new link: a stored link with that label is one
// the rules ran on.
class BrowserWayInE2eTest : public ::testing::Test {
public:
    void SetUp() override {
        const QString rules = home.path() + QStringLiteral("/rules.txt");
        QFile file(rules);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("when url is added\nthen add label \"ruled\"\n");
        file.close();
        ASSERT_EQ(home.ctl({QStringLiteral("rules"), QStringLiteral("import"), rules}), 0);
    }

    void startMain() {
        home.start({});
        ASSERT_TRUE(home.waitForMainInstance());
    }

    // The stored links with their labels, oldest first: "url [label,…]".
    QStringList storedWithLabels() {
        QByteArray out;
        home.ctl({QStringLiteral("links"), QStringLiteral("list"), QStringLiteral("--json")}, &out);
        QStringList links;
        for (const QJsonValue link : QJsonDocument::fromJson(out).array()) {
            QStringList labels;
            for (const QJsonValue label : link[QStringLiteral("labels")].toArray()) {
                labels.append(label.toString());
            }
            links.prepend(link[QStringLiteral("url")].toString() + QStringLiteral(" [") +
                          labels.join(u',') + u']');
        }
        return links;
    }

    bool waitForStored(qsizetype count) {
        return processEventsUntil([&] { return home.storedUrls().size() >= count; },
                                  std::chrono::seconds(20));
    }

    E2eHome home;
};

TEST_F(BrowserWayInE2eTest, AForkwiseOpenAddressIsStoredAndRuledAndAnyOtherIsDiscarded) {
    ASSERT_NO_FATAL_FAILURE(startMain());
    const QString link = QStringLiteral("https://example.org/a b?q=1&r=%C3%A9#part");
    QString errors;
    ASSERT_EQ(home.run({forkwiseAddress(ForkwiseAddress::Action::open, link)}, &errors), 0)
        << errors.toStdString();
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(storedWithLabels(), QStringList{link + QStringLiteral(" [ruled]")});

    // Each is refused with one "Discarding" line, and nothing reaches the store.
    const QString refused[] = {
        QStringLiteral("forkwise:run?url=https%3A%2F%2Fexample.org%2F"),
        QStringLiteral("forkwise:open?url=javascript%3Aalert(1)"),
        QStringLiteral("forkwise:open?url=file%3A%2F%2F%2Fetc%2Fpasswd&then=x"),
        QStringLiteral("forkwise:open?url=forkwise%3Aopen%3Furl%3Dhttps%253A%252F%252Fa.example"),
        QStringLiteral("forkwise:open"),
    };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(home.run({address}, &errors), 2);
        EXPECT_EQ(errors, QStringLiteral("Discarding ") + address + u'\n');
    }
    home.run({QStringLiteral("https://example.org/last")});
    ASSERT_TRUE(waitForStored(2));
    EXPECT_EQ(home.storedUrls(), (QStringList{link, QStringLiteral("https://example.org/last")}));
}

// The bookmarklet, run as a browser runs it on a page, sends that page's own address.
TEST_F(BrowserWayInE2eTest, TheBookmarkletSendsThePageShown) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        GTEST_SKIP() << "node is not installed: the bookmarklet's JavaScript cannot be run";
    }
    ASSERT_NO_FATAL_FAILURE(startMain());
    const QString pages[] = {
        QStringLiteral("https://example.org/"),
        QStringLiteral("https://example.org/search?q=a+b&lang=en#results"),
        QStringLiteral("https://xn--bcher-kva.example/%E2%82%AC?x=%25&y=%26"),
        QStringLiteral("http://127.0.0.1:8080/a'b\"c"),
    };
    // As `forkwisectl help browser` shows it (the Settings page shows the same bookmarklet), with
    // the extension's folder below it.
    QByteArray help;
    ASSERT_EQ(home.ctl({QStringLiteral("help"), QStringLiteral("browser")}, &help), 0);
    const QStringList lines = QString::fromUtf8(help).split(u'\n');
    const qsizetype shown = lines.indexOf(QStringLiteral("    ") + QLatin1String(kBookmarklet));
    ASSERT_GE(shown, 1) << help.toStdString();
    EXPECT_TRUE(lines[shown - 1].endsWith(QStringLiteral("whose address is:")));
    const qsizetype folder =
        lines.indexOf(QRegularExpression(QStringLiteral("^    /.*extension$")));
    ASSERT_GE(folder, 0) << help.toStdString();
    EXPECT_TRUE(QFile::exists(lines[folder].trimmed() + QStringLiteral("/manifest.json")));
    QString code = lines[shown].trimmed();
    ASSERT_TRUE(code.startsWith(QStringLiteral("javascript:")));
    code.remove(0, static_cast<qsizetype>(std::strlen("javascript:")));
    QStringList sent;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        // The page's location; the bookmarklet navigates by assigning to it.
        QProcess run;
        run.start(node, {QStringLiteral("-e"),
                         QStringLiteral("const location = {href: process.argv[1]};") + code +
                             QStringLiteral(";console.log(location.href);"),
                         page});
        ASSERT_TRUE(run.waitForFinished(20000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString address = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(address.startsWith(QStringLiteral("forkwise:open?url=")))
            << address.toStdString();
        QString errors;
        EXPECT_EQ(home.run({address}, &errors), 0) << errors.toStdString();
        sent.append(page + QStringLiteral(" [ruled]"));
    }
    ASSERT_TRUE(waitForStored(std::size(pages)));
    EXPECT_EQ(storedWithLabels(), sent);
}

// Native messages: a 32-bit length in the machine's byte order, then the JSON.
QByteArray message(const QByteArray& json) {
    const auto length = static_cast<std::uint32_t>(json.size());
    QByteArray framed(reinterpret_cast<const char*>(&length), sizeof(length));
    return framed + json;
}

// The answers in `out`, in order; a broken frame ends the list with an empty object.
std::vector<QJsonObject> answers(QByteArray out) {
    std::vector<QJsonObject> list;
    while (out.size() >= 4) {
        std::uint32_t length = 0;
        std::memcpy(&length, out.constData(), sizeof(length));
        if (out.size() < 4 + static_cast<qsizetype>(length)) {
            list.emplace_back();
            break;
        }
        list.push_back(QJsonDocument::fromJson(out.mid(4, length)).object());
        out.remove(0, 4 + length);
    }
    return list;
}

struct HostRun {
    int exitCode = -1;
    std::vector<QJsonObject> answers;
};

// Runs forkwise-native-host as a browser does, with `input` on its standard input.
HostRun runHost(const E2eHome& home, const QByteArray& input) {
    QProcess host;
    host.setProcessEnvironment(home.environment());
    host.start(E2eHome::binary(QStringLiteral("forkwise-native-host")),
               {QStringLiteral("chrome-extension://id/")});
    host.write(input);
    host.closeWriteChannel();
    if (!host.waitForFinished(30000)) {
        host.kill();
        host.waitForFinished();
        return {};
    }
    return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
            answers(host.readAllStandardOutput())};
}

QString errorOf(const QJsonObject& answer) {
    return answer.value(QStringLiteral("stored")) == QJsonValue(false)
               ? answer.value(QStringLiteral("error")).toString()
               : QStringLiteral("<stored: ") +
                     QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)) + u'>';
}

TEST_F(BrowserWayInE2eTest, TheNativeHostAnswersEachMessageAndStoresAGoodLinkOnce) {
    const QByteArray good = R"({"url":"https://meet.example.org/abc?x=1","action":"open"})";
    const HostRun before = runHost(home, message(good));
    EXPECT_EQ(before.exitCode, 0);
    ASSERT_EQ(before.answers.size(), 1u);
    EXPECT_TRUE(errorOf(before.answers[0]).startsWith(QStringLiteral("Forkwise is not running")))
        << errorOf(before.answers[0]).toStdString();

    ASSERT_NO_FATAL_FAILURE(startMain());
    // All in one write: each message is read by its length, whatever arrives with it.
    const HostRun run =
        runHost(home, message(good) + message(R"({"url": "https://)") +
                          message(R"({"url":"https://example.org/","tab":3})") +
                          message(R"({"url":"mailto:someone@example.org"})") +
                          message(R"(["url"])") + message(R"({"url":7})") +
                          message(R"({"url":"https://example.org/","action":"run"})") +
                          message(R"({"action":"open"})"));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.answers.size(), 8u);
    EXPECT_EQ(run.answers[0], (QJsonObject{{QStringLiteral("stored"), true}}));
    const QString expected[] = {
        QStringLiteral(R"(the message is not valid JSON {"url": text, "action": "open" or "ask"})"),
        QStringLiteral(
            R"(unknown field "tab" in the message {"url": text, "action": "open" or "ask"})"),
        QStringLiteral("Forkwise takes only http, https and file links"),
        QStringLiteral(
            R"(the message is not a JSON object {"url": text, "action": "open" or "ask"})"),
        QStringLiteral(R"(the field "url" is not a text)"),
        QStringLiteral(R"(the field "action" is neither "open" nor "ask")"),
        QStringLiteral(R"(the message has no "url" {"url": text, "action": "open" or "ask"})"),
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(errorOf(run.answers[i + 1]), expected[i]) << i;
    }
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(storedWithLabels(),
              QStringList{QStringLiteral("https://meet.example.org/abc?x=1 [ruled]")});
}

TEST_F(BrowserWayInE2eTest, TheNativeHostRefusesAMessageOverItsLimitAndStops) {
    ASSERT_NO_FATAL_FAILURE(startMain());
    // A frame announcing 64 KiB and one byte: refused from its length alone, so the rest is
    // never read.
    const QByteArray url =
        QByteArray("https://example.org/") + QByteArray(qsizetype{64} * 1024, 'a');
    const QByteArray big = R"({"url":")" + url.left(64 * 1024 + 1 - 10) + R"("})";
    ASSERT_EQ(big.size(), 64 * 1024 + 1);
    const QByteArray atLimit = R"({"url":")" + url.left(64 * 1024 - 10) + R"("})";
    const HostRun run = runHost(
        home, message(atLimit) + message(big) + message(R"({"url":"https://example.org/after"})"));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0], (QJsonObject{{QStringLiteral("stored"), true}}));
    EXPECT_EQ(errorOf(run.answers[1]),
              QStringLiteral("the message has 65537 bytes; a link may take at most 65536"));
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(home.storedUrls(), QStringList{QString::fromLatin1(url.left(64 * 1024 - 10))});
}

// The unpacked extension in a real Chromium, driven by extension_driver.js: registration
// announces the host to it, and links the extension sends reach the rules.
class ExtensionE2eTest : public BrowserWayInE2eTest {
public:
    void SetUp() override {
        m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (m_node.isEmpty() || m_chromium.isEmpty()) {
            GTEST_SKIP() << "node and chromium are needed to run the extension in a browser "
                            "(scripts/install-deps.sh installs them)";
        }
        ASSERT_NO_FATAL_FAILURE(BrowserWayInE2eTest::SetUp());
        ASSERT_TRUE(QDir().mkpath(browserFolder()));
        ASSERT_EQ(home.ctl({QStringLiteral("register")}), 0);
        ASSERT_NO_FATAL_FAILURE(startMain());
    }

    QString browserFolder() const { return home.configHome() + QStringLiteral("/chromium"); }

    QProcess& startDriver(const QStringList& more) {
        QProcess& driver = m_driver;
        driver.setProcessEnvironment(home.environment());
        driver.start(m_node,
                     QStringList{QStringLiteral(FW_E2E_SOURCE_DIR "/extension_driver.js"),
                                 m_chromium, E2eHome::binary(QStringLiteral("assets/extension")),
                                 QLatin1String(kChromiumExtensionId), browserFolder()} +
                         more);
        return driver;
    }

    void TearDown() override {
        // The driver closes its browser before it ends; a test that failed early stops it.
        if (m_driver.state() != QProcess::NotRunning) {
            m_driver.closeWriteChannel();
            if (!processEventsUntil([&] { return m_driver.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(30))) {
                m_driver.kill();
                m_driver.waitForFinished();
            }
        }
    }

    // The driver's next line of output, as JSON; empty when it ends or takes too long.
    static QJsonObject nextLine(QProcess& driver) {
        processEventsUntil(
            [&] { return driver.canReadLine() || driver.state() == QProcess::NotRunning; },
            std::chrono::seconds(90));
        return QJsonDocument::fromJson(driver.readLine()).object();
    }

private:
    QString m_node;
    QString m_chromium;
    QProcess m_driver;
};

TEST_F(ExtensionE2eTest, ALinkTheExtensionSendsIsStored) {
    const QString link = QStringLiteral("https://meet.example.org/room?from=extension");
    QProcess& driver = startDriver({link});
    const QJsonObject line = nextLine(driver);
    EXPECT_EQ(line.value(QStringLiteral("answer")), (QJsonObject{{QStringLiteral("stored"), true}}))
        << QJsonDocument(line).toJson().toStdString()
        << driver.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(storedWithLabels(), QStringList{link + QStringLiteral(" [ruled]")});
}

// With a host on the option's list, a click on a link to it (or below it) sends the link and
// the page stays where it is.
TEST_F(ExtensionE2eTest, AClickedLinkToAListedHostIsSentInsteadOfOpened) {
    HttpTestServer server;
    const QString link = QStringLiteral("https://meet.example.org/r/42?pwd=x");
    server.route("/page", {"200 OK",
                           {{"Content-Type", "text/html; charset=utf-8"}},
                           "<!DOCTYPE html><title>Invite</title><a href=\"" + link.toUtf8() +
                               "\">Join</a>"});
    QProcess& driver = startDriver({QStringLiteral("https://unused.example/"), server.url("/page"),
                                    QStringLiteral("# meetings\n*.example.org\n")});
    const QJsonObject clicked = nextLine(driver);
    ASSERT_TRUE(clicked.value(QStringLiteral("clicked")).toBool())
        << QJsonDocument(clicked).toJson().toStdString()
        << driver.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(storedWithLabels(), QStringList{link + QStringLiteral(" [ruled]")});
    driver.write("\n");
    EXPECT_EQ(nextLine(driver).value(QStringLiteral("location")).toString(), server.url("/page"));
}

}  // namespace
}  // namespace fw::test
