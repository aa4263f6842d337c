/*
 * Runs a NotificationService against a notification server on a private D-Bus session bus and
 * checks what the server receives and what the service reports back. Notifications go in through
 * showNotification; each one's outcome arrives by the notificationFinished signal in finished, and
 * the user's responses arrive through the event queue in events. Pauses between notifications run
 * on a fake clock, so time stands still until a test advances it, while waiting for bus traffic
 * uses real time with a limit. Spacing and visibility are shared settings outside the fixture, so
 * they are put back before each test.
 */
#include "intents/notification_service.h"
#include "core/visibility.h"
#include "intents/fetch_preview.h"
#include "intents/image_cache.h"
#include "intents/notification_event_queue.h"
#include "settings/preferences.h"
#include "support/fake_event_clock.h"
#include "support/http_test_server.h"
#include "support/notification_test_server.h"
#include "support/private_bus.h"
#include "support/test_env.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds this printer by looking in the namespace of the argument's type. QString lives
// in the global namespace, so the function has to stay outside fw, or failures would not show the
// text this way.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw {
namespace {

using namespace std::chrono_literals;

// One private bus for the whole suite; each test gets its own notification server on it, and
// a notification service of its own whose pauses run on a clock the test moves.
class Notifications : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = std::make_unique<test::PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus.reset(); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without a bus each test
        // stops here with this message instead of waiting for its time limit.
        ASSERT_TRUE(bus->started()) << "dbus-daemon did not start";
        // Spacing is off by default, so a test that doesn't ask for it can wait for several
        // notifications without moving the clock.
        notificationSettingsNotifier().setValue({false, 1000ms});
        visibility().setValue(false);
        m_events = m_queue.queue.subscribe(
            &m_context, [this](const NotificationEventQueueItem& item) { events.push_back(item); });
        // Tied to m_context, the connection ends when that object is destroyed, which happens
        // before the service and the vector the lambda writes to.
        QObject::connect(&service, &NotificationService::notificationFinished, &m_context,
                         [this](int id, bool shown) {
                             finished.push_back({id, shown});
                         });
    }

    // As the controller raises one.
    void showNotification(const URLIntent& intent, int notificationId) {
        // initialize runs before every notification, so calling it again on a service already set
        // up has to be harmless.
        service.initialize();
        service.showNotification(intent, notificationId);
    }

    // The title also contains the address, but the tests look only at the end of the body, where
    // the link itself stands.
    static URLIntent intent(const QString& url) {
        URLIntent result(url);
        result.title = QStringLiteral("Title of ") + url;
        return result;
    }
    // The count is a total since finished was last cleared, not a number of further notifications.
    // Dropped and failed ones count as well, as they are reported with shown set to false.
    bool waitForFinished(std::size_t count) {
        return test::processEventsUntil([&] { return finished.size() >= count; }, 30s);
    }

    static inline std::unique_ptr<test::PrivateSessionBus> bus;
    test::TempHome home;
    std::vector<NotificationEventQueueItem> events;
    std::vector<std::pair<int, bool>> finished;
    test::FakeEventClock clock;

private:
    // The queue and the clock are declared before the service because it is built with references
    // to both; members are constructed in this order and destroyed in reverse.
    NotificationEventQueue m_queue;

protected:
    NotificationService service{m_queue, clock};

private:
    QObject m_context;
    Subscription m_events;
};

TEST_F(Notifications, SentOneAtATimeInOrderWithTheSpacingReadAfterEach) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    // The second value is the pause and the first switches it on. The loop below spends the 300 ms
    // in two steps, 299 and 1, to catch a pause that ends too early as well as one that runs too
    // long.
    notificationSettingsNotifier().setValue({true, 300ms});
    for (int id = 1; id <= 3; ++id) {
        showNotification(intent(QStringLiteral("https://example.org/%1").arg(id)), id);
    }
    EXPECT_TRUE(service.processing());
    // Each one waits for the whole pause after the one before, and not a moment more.
    for (std::size_t sent = 1; sent <= 3; ++sent) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(waitForFinished(sent));
        // Gives a service that ignored the pause the chance to send the next one; without it the
        // count below could look right merely because nothing had run yet.
        test::drainEvents();
        EXPECT_EQ(finished.size(), sent);
        EXPECT_EQ(clock.waiting(), 1u);
        clock.advance(299ms);
        test::drainEvents();
        EXPECT_EQ(finished.size(), sent);
        EXPECT_EQ(server.calls().size(), sent);
        EXPECT_EQ(clock.waiting(), 1u);
        // After the third notification the last millisecond is held back, so that its pause is
        // still open for the check after the loop.
        if (sent < 3) {
            clock.advance(1ms);
        }
    }
    ASSERT_EQ(server.calls().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(
            server.calls()[i].body.endsWith(QStringLiteral("https://example.org/%1").arg(i + 1)));
    }
    // ... and after the last one too: the loop is still busy until its pause ends.
    EXPECT_TRUE(service.processing());
    clock.advance(1ms);
    EXPECT_TRUE(test::processEventsUntil([&] { return !service.processing(); }));

    // Without spacing they go back to back, the clock standing still; a change made while the
    // loop runs counts from the very next pause.
    server.clear();
    finished.clear();
    // The pause is switched off but given a long value. If the service used it all the same, the
    // loop would hang, because nobody moves the clock here.
    notificationSettingsNotifier().setValue({false, 5000ms});
    // The spacing is switched on from inside the signal for 12. 11 and 12 have gone out back to
    // back by then, and since the setting is read after each notification, the 400 ms already
    // apply between 12 and 13.
    auto switchOn =
        QObject::connect(&service, &NotificationService::notificationFinished, [](int id, bool) {
            if (id == 12) {
                notificationSettingsNotifier().setValue({true, 400ms});
            }
        });
    for (int id = 11; id <= 14; ++id) {
        showNotification(intent(QStringLiteral("https://example.org/%1").arg(id)), id);
    }
    ASSERT_TRUE(waitForFinished(2));
    test::drainEvents();
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_EQ(clock.waiting(), 1u);
    clock.advance(399ms);
    test::drainEvents();
    EXPECT_EQ(finished.size(), 2u);
    clock.advance(1ms);
    ASSERT_TRUE(waitForFinished(3));
    // The changed spacing also holds between 13 and 14. The pause after 14 is never run out, so
    // the fixture is torn down with a pause still pending.
    clock.advance(400ms);
    ASSERT_TRUE(waitForFinished(4));
    QObject::disconnect(switchOn);
    ASSERT_EQ(server.calls().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(
            server.calls()[i].body.endsWith(QStringLiteral("https://example.org/%1").arg(i + 11)));
    }
}

TEST_F(Notifications, ContentButtonsAndMarkup) {
    struct Case {
        const char* name;
        bool visible;
        std::optional<QString> browser;
        QStringList capabilities;
        QStringList actions;
        QString body;
    };
    // The title has a tag and an ampersand and the address an ampersand too, so the body shows
    // whether each part is escaped.
    URLIntent page(QStringLiteral("https://example.org/a?b=1&c=2"));
    page.title = QStringLiteral("<b>Fish & Chips</b>");
    page.description = QStringLiteral("Tasty");
    const QString plain =
        QStringLiteral("<b>Fish & Chips</b>\nTasty\nhttps://example.org/a?b=1&c=2");
    const QString escaped = QStringLiteral(
        "&lt;b&gt;Fish &amp; Chips&lt;/b&gt;\nTasty\nhttps://example.org/a?b=1&amp;c=2");
    const QStringList full = {QStringLiteral("actions"), QStringLiteral("body"),
                              QStringLiteral("body-markup")};
    // Actions are a flat list in which each key is followed by its label. Visibility decides
    // between openForkwise and focusForkwise, and openUrl needs a browser name that is set and not
    // empty. A server that doesn't announce actions gets none, and one without body-markup gets
    // the text unescaped, as it would show the entities literally.
    const Case cases[] = {
        {"hidden, no browser",
         false,
         std::nullopt,
         full,
         {"default", "Show Forkwise", "openForkwise", "Show Forkwise"},
         escaped},
        {"visible, no browser",
         true,
         std::nullopt,
         full,
         {"default", "Show Forkwise", "focusForkwise", "Focus Forkwise"},
         escaped},
        {"hidden, browser",
         false,
         QStringLiteral("Firefox"),
         full,
         {"default", "Show Forkwise", "openForkwise", "Show Forkwise", "openUrl",
          "Open in Firefox"},
         escaped},
        {"visible, empty browser name",
         true,
         QString(),
         full,
         {"default", "Show Forkwise", "focusForkwise", "Focus Forkwise"},
         escaped},
        {"server without actions or markup",
         false,
         QStringLiteral("Firefox"),
         {QStringLiteral("body")},
         {},
         plain},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the server on the same bus while the service stays the same, so the
        // service can't rely on the capabilities of an earlier server. The last case would
        // otherwise still get buttons and escaped text.
        test::NotificationTestServer server(bus->address(), c.capabilities);
        ASSERT_TRUE(server.registered());
        visibility().setValue(c.visible);
        URLIntent intent = page;
        intent.selectBrowserName = c.browser;
        finished.clear();
        showNotification(intent, ++id);
        ASSERT_TRUE(waitForFinished(1));
        ASSERT_EQ(server.calls().size(), 1u);
        const auto& call = server.calls()[0];
        EXPECT_EQ(call.actions, c.actions);
        EXPECT_EQ(call.body, c.body);
        EXPECT_EQ(call.appName, QStringLiteral("Forkwise"));
        EXPECT_EQ(call.appIcon, QStringLiteral("forkwise"));
        EXPECT_FALSE(call.hints.contains(QStringLiteral("image-path")));
    }
}

TEST_F(Notifications, AbsentTitleAndDescriptionLeaveOnlyTheLink) {
    const NotificationContent content =
        notificationContent(URLIntent(QStringLiteral("https://example.org/")), 7);
    EXPECT_EQ(content.text, QStringLiteral("https://example.org/"));
    // A link that isn't stored yet carries kNotStoredId in its payload; when a response comes
    // back, the event's urlId is then empty.
    EXPECT_EQ(content.payload, QStringLiteral("urlId:%1;notificationId:7;").arg(kNotStoredId));
}

TEST_F(Notifications, AFailingImageCostsOneLineAndTheNotificationGoesOutWithoutIt) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    test::HttpTestServer http;
    test::HttpTestServer::Response png;
    png.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
    // The escape ends at the P, which is no hex digit, so this is the byte 89 followed by plain
    // text. It is no real picture, and the bytes are expected in the cache unchanged.
    png.body = "\x89PNG fake";
    http.route("/ok.png", png);

    URLIntent broken = intent(QStringLiteral("https://example.org/1"));
    // No route is set for this path, so the download fails. The local file further down is turned
    // away as well, which makes two images that can't be used and two error lines.
    broken.image = http.url("/missing.png");
    URLIntent fine = intent(QStringLiteral("https://example.org/2"));
    fine.image = http.url("/ok.png");
    URLIntent local = intent(QStringLiteral("https://example.org/3"));
    local.image = QStringLiteral("file:///etc/hostname");
    URLIntent again = intent(QStringLiteral("https://example.org/4"));
    again.image = http.url("/ok.png");

    testing::internal::CaptureStderr();
    showNotification(broken, 1);
    showNotification(fine, 2);
    showNotification(local, 3);
    showNotification(again, 4);
    // The result is kept and the capture ended before anything is asserted. An ASSERT that left
    // the test earlier would leave stderr captured, and the next test to start a capture would
    // abort.
    const bool done = waitForFinished(4);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_EQ(finished,
              (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}, {4, true}}));
    const QStringList lines = QString::fromStdString(console).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << console;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Notification error "))) << console;
    }
    ASSERT_EQ(server.calls().size(), 4u);
    const QString cached = ImageCache::fileFor(http.url("/ok.png"));
    EXPECT_TRUE(cached.startsWith(home.path() + QStringLiteral("/cache/forkwise/images/")));
    // Positions count from 0, so 1 and 3 are the second and fourth notifications, which share one
    // picture; 0 and 2 are the failed download and the local file.
    for (const std::size_t withImage : {1u, 3u}) {
        EXPECT_EQ(server.calls()[withImage].hints.value(QStringLiteral("image-path")).toString(),
                  QUrl::fromLocalFile(cached).toString());
    }
    for (const std::size_t withoutImage : {0u, 2u}) {
        EXPECT_FALSE(server.calls()[withoutImage].hints.contains(QStringLiteral("image-path")));
        EXPECT_TRUE(server.calls()[withoutImage].body.endsWith(
            QStringLiteral("https://example.org/%1").arg(withoutImage + 1)));
    }
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png.body);
    EXPECT_EQ(http.hits("/ok.png"), 1);  // downloaded once, then served from the cache
}

// Pages name their card picture relative to themselves; the notification shows it all the same.
TEST_F(Notifications, ACardPictureWrittenRelativeToItsPageIsShown) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    test::HttpTestServer http;
    const auto respond = [](const QByteArray& type, const QByteArray& body) {
        test::HttpTestServer::Response r;
        r.headers.append(qMakePair(QByteArray("Content-Type"), type));
        r.body = body;
        return r;
    };
    // The authority includes the port, which the address without a scheme needs in order to reach
    // this test server.
    const QByteArray host = QUrl(http.url("/")).authority().toUtf8();
    // A path with a leading slash starts at the server's root, and one without starts at the
    // page's folder: img/sibling.png on /news/sibling.html becomes /news/img/sibling.png. An
    // address that starts with two slashes takes only the scheme from the page.
    const struct {
        QByteArray page;
        QByteArray meta;
        QByteArray picture;
    } cases[] = {
        {"/news/rooted.html", R"(<meta property="og:image" content="/pics/rooted.png">)",
         "/pics/rooted.png"},
        {"/news/sibling.html", R"(<meta property="og:image" content="img/sibling.png">)",
         "/news/img/sibling.png"},
        {"/news/scheme.html",
         R"(<meta property="twitter:image" content="//)" + host + R"(/pics/scheme.png">)",
         "/pics/scheme.png"},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        http.route(c.page, respond("text/html; charset=utf-8",
                                   "<html><head><title>News</title>" + c.meta + "</head></html>"));
        http.route(c.picture, respond("image/png", "\x89PNG " + c.picture));

        auto card = std::make_shared<URLIntent>(http.url(c.page));
        std::optional<PreviewResult> fetched;
        QObject context;
        // The preview arrives later through the callback, so the test has to run the event loop
        // until fetched is set. The card is filled in place and then handed to the notification as
        // it is.
        fetchPreview(card, &context, [&](const PreviewResult& r) { fetched = r; });
        ASSERT_TRUE(test::processEventsUntil([&] { return fetched.has_value(); }, 30s));
        ASSERT_TRUE(fetched->filled) << fetched->error.value_or(QString()).toStdString();
        EXPECT_EQ(card->image, http.url(c.picture));

        finished.clear();
        // Both records are cleared in each round, so that the first entry of each belongs to the
        // current page.
        server.clear();
        showNotification(*card, ++id);
        ASSERT_TRUE(waitForFinished(1));
        EXPECT_EQ(finished.front(), std::make_pair(id, true));
        ASSERT_EQ(server.calls().size(), 1u);
        const QString cached = ImageCache::fileFor(http.url(c.picture));
        EXPECT_EQ(server.calls()[0].hints.value(QStringLiteral("image-path")).toString(),
                  QUrl::fromLocalFile(cached).toString());
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "\x89PNG " + c.picture);
    }
}

TEST_F(Notifications, AtMostFiftyWaitAndTheOldestGiveWay) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    testing::internal::CaptureStderr();
    // All queued before the sender's first turn: ten too many.
    for (int id = 1; id <= 60; ++id) {
        showNotification(intent(QStringLiteral("https://example.org/%1").arg(id)), id);
    }
    // The capture can end before any event is processed, because the lines for dropped
    // notifications are written while showNotification itself runs.
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(waitForFinished(60));
    const QStringList lines = QString::fromStdString(console).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10) << console;
    // With 50 places, the 51st notification pushes out the first and the 60th pushes out the
    // tenth. So 1 to 10 are reported first, as not shown, and 11 to 60 follow in order:
    // finished[10] belongs to id 11.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Notification error ")));
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" https://example.org/%1").arg(i + 1)))
            << lines[i].toStdString();
        EXPECT_EQ(finished[i], std::make_pair(i + 1, false));
    }
    ASSERT_EQ(server.calls().size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(
            server.calls()[i].body.endsWith(QStringLiteral("https://example.org/%1").arg(i + 11)));
        EXPECT_EQ(finished[10 + i], std::make_pair(i + 11, true));
    }
}

TEST_F(Notifications, WithoutABusOrServerEachNotificationCostsOneLine) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The same service goes through both rounds, first with an address where no bus listens and
    // then with the real bus but no notification server. Failing in the first round must not keep
    // it from reporting properly in the second.
    for (const bool busUp : {false, true}) {
        SCOPED_TRACE(busUp ? "bus without a notification server" : "no bus");
        if (!busUp) {
            qputenv(
                "DBUS_SESSION_BUS_ADDRESS",
                (QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus")).toUtf8());
        }
        finished.clear();
        testing::internal::CaptureStderr();
        showNotification(intent(QStringLiteral("https://example.org/1")), 1);
        showNotification(intent(QStringLiteral("https://example.org/2")), 2);
        const bool done = waitForFinished(2);
        const std::string console = testing::internal::GetCapturedStderr();
        // The real address is restored before the assertions, since one that fails would leave the
        // test and let the wrong address reach the tests after it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        ASSERT_TRUE(done);
        EXPECT_EQ(finished, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));
        const QStringList lines = QString::fromStdString(console).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << console;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("Notification error "))) << console;
        }
    }
}

TEST_F(Notifications, ResponsesReachTheEventQueue) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    URLIntent stored = intent(QStringLiteral("https://example.org/stored"));
    stored.id = 42;
    stored.selectBrowserName = QStringLiteral("Firefox");
    showNotification(stored, 5);
    showNotification(intent(QStringLiteral("https://example.org/new")), 6);
    ASSERT_TRUE(waitForFinished(2));
    ASSERT_EQ(server.calls().size(), 2u);
    // The server gives out its own ids, while 5 and 6 are the ids the service was called with.
    // Signals carry the server's id, and the events have to come back with the service's.
    const uint first = server.calls()[0].id;
    const uint second = server.calls()[1].id;

    server.invoke(first, QStringLiteral("openUrl"));
    server.invoke(second, QStringLiteral("default"));
    server.close(second, 2);
    server.invoke(9999, QStringLiteral("openUrl"));  // some other program's notification
    // Responses arrive in the order they were sent: once this last one is in, the one before
    // it has been heard and passed over.
    server.close(first, 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return events.size() >= 4; }));
    // Lets a fifth event show itself if the foreign id was wrongly passed on, so that the exact
    // count means something.
    test::drainEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[3].closed);
    EXPECT_EQ(events[3].notificationId, 5);

    EXPECT_EQ(events[0].actionId, QStringLiteral("openUrl"));
    EXPECT_EQ(events[0].notificationId, 5);
    EXPECT_EQ(events[0].urlId, 42);
    EXPECT_EQ(events[0].url, QStringLiteral("https://example.org/stored"));
    EXPECT_EQ(events[0].payload.value(QStringLiteral("urlId")), QStringLiteral("42"));
    EXPECT_FALSE(events[0].closed);

    EXPECT_EQ(events[1].actionId, QStringLiteral("default"));
    EXPECT_EQ(events[1].notificationId, 6);
    EXPECT_EQ(events[1].urlId, std::nullopt);  // raised before the link was stored
    EXPECT_EQ(events[1].url, QStringLiteral("https://example.org/new"));

    EXPECT_TRUE(events[2].closed);
    EXPECT_EQ(events[2].closeReason, 2u);
    EXPECT_EQ(events[2].notificationId, 6);

    // A button dismisses its notification; a click on the body leaves that to the desktop.
    EXPECT_TRUE(test::processEventsUntil([&] { return !server.closed().empty(); }));
    EXPECT_EQ(server.closed(), std::vector<uint>{first});
}

TEST_F(Notifications, AServerThatAnswersAtOnceIsNeverMissed) {
    test::NotificationTestServer server(bus->address());
    ASSERT_TRUE(server.registered());
    // The server now sends the action as part of handling the request, so the signal can reach the
    // service right along with the reply that tells it the id. A response for an id not yet
    // recorded must not be lost.
    server.invokeOnNotify(QStringLiteral("openForkwise"));
    constexpr int kCount = 200;
    constexpr int kBatch = 50;  // as many as may wait at once
    for (int first = 1; first <= kCount; first += kBatch) {
        for (int id = first; id < first + kBatch; ++id) {
            showNotification(intent(QStringLiteral("https://example.org/%1").arg(id)), id);
        }
        // finished isn't cleared between batches, so the totals to wait for are 50, 100, 150 and
        // 200. Queuing the next batch before the last one is through would exceed the limit and
        // drop notifications.
        ASSERT_TRUE(waitForFinished(first + kBatch - 1));
    }
    EXPECT_TRUE(test::processEventsUntil([&] { return events.size() >= std::size_t(kCount); }));
    // An exact count also catches a response delivered twice, and the loop below checks that they
    // came in the order of sending.
    ASSERT_EQ(events.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(events[i].notificationId, i + 1);
        EXPECT_EQ(events[i].actionId, QStringLiteral("openForkwise"));
    }
}

}  // namespace
}  // namespace fw
