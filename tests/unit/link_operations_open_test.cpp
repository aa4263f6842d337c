/*
 * Runs two operations of a link page, reopen() and loadCard(), against a real store, a program
 * that records its arguments and a local HTTP server. reopen() returns its outcome directly, and
 * the tests then compare the recorded command line, the link and its action log. loadCard()
 * answers through a callback on a later turn of the event loop, which leaves a gap in which a test
 * can dismiss the link, delete it or close the page. Where nothing may be stored, the whole link
 * is compared with its earlier state so that a partial write would show.
 */
#include "browsers/escape_executable.h"
#include "support/http_test_server.h"
#include "unit/browsers_fixture.h"
#include "unit/link_operations_fixture.h"

#include <QTcpServer>

namespace fw {
namespace {

using test::kLeft;
using test::kPast;
using test::kPending;
using test::LinkOperationsTest;
using Kind = OperationOutcome::Kind;
using Status = URLIntentStatus;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// ---- Re-open ---------------------------------------------------------------------------------

class ReopenTest : public LinkOperationsTest {
protected:
    ReopenTest() {
        // The program notes its arguments instead of showing a page, so launched() can tell what
        // was started and how.
        program = fixture.writeRecorder(fixture.bin() + QStringLiteral("/fake-browser"));
        fake.name = QStringLiteral("Fake");
        fake.executable = escapeExecutable(program);
        // The %s takes the profile's key, not its name: Work is started with
        // "--profile-directory=Profile 1", which stays one argument in spite of the space.
        fake.profileArgument = QStringLiteral("--profile-directory=%s");
        BrowserProfile work;
        work.name = QStringLiteral("Work");
        work.key = QStringLiteral("Profile 1");
        fake.addProfile(work);
    }

    // Reads the link and records the entry with it unchanged, so the log gains an opening while
    // status and selected browser stay as they were.
    void opened(std::int64_t id, const QString& browser, std::optional<QString> profile) {
        URLIntent intent = stored(id);
        URLIntentAction entry;
        entry.action = URLIntentActions::opened;
        entry.browserName = browser;
        entry.browserProfileName = std::move(profile);
        intent_store::recordAction(db(), intent, entry);
    }

    QStringList launched() { return fixture.recordedArgv(QStringLiteral("fake-browser")); }

    test::BrowserFixture fixture;
    QString program;
    Browser fake;
};

// Opening a link again from the past list counts as an opening in the log and in lastOpened, but
// must not turn a dismissed link into a seen one.
TEST_F(ReopenTest, OpensInTheSelectedBrowserAndKeepsADismissedLinkDismissed) {
    const std::int64_t id = add(Status::dismissed);
    // The choice is stored with put(), which adds no log entry, so the single entry counted below
    // comes from reopen().
    db().write([&]() {
        URLIntent intent = stored(id);
        intent.selectBrowserName = QStringLiteral("Fake");
        intent.selectBrowserProfileName = QStringLiteral("Work");
        intent_store::put(db(), intent);
    });
    auto page = operations(kPast, {fake});

    EXPECT_EQ(page->reopen(id).kind, Kind::done);
    EXPECT_EQ(launched(), (QStringList{program, QStringLiteral("--profile-directory=Profile 1"),
                                       QStringLiteral("https://example.org/a")}));
    const URLIntent after = stored(id);
    EXPECT_EQ(after.status, Status::dismissed);
    // The fixture's ScopedClock holds the time still, so the two values can be compared exactly.
    EXPECT_EQ(after.lastOpened, Clock::now());
    const std::vector<URLIntentAction> actions = intent_store::actionsOf(db(), id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(actions[0].browserName, QStringLiteral("Fake"));
    EXPECT_EQ(actions[0].browserProfileName, QStringLiteral("Work"));
}

// The log reads: opened with Other, opened with Fake, restored. The search must pass over the
// restored entry and stop at Fake; Other is older and not in the browser list.
TEST_F(ReopenTest, WithoutASelectedBrowserTheLastOpeningIsUsed) {
    const std::int64_t id = add(Status::seen);
    opened(id, QStringLiteral("Other"), std::nullopt);
    opened(id, QStringLiteral("Fake"), QStringLiteral("Work"));
    URLIntentAction restored;
    restored.action = URLIntentActions::restored;
    URLIntent intent = stored(id);
    intent_store::recordAction(db(), intent, restored);
    auto page = operations(kPast, {fake});

    EXPECT_EQ(page->reopen(id).kind, Kind::done);
    EXPECT_EQ(launched(), (QStringList{program, QStringLiteral("--profile-directory=Profile 1"),
                                       QStringLiteral("https://example.org/a")}));
    // The fallback is used, not stored as the link's choice.
    EXPECT_EQ(stored(id).selectBrowserName, std::nullopt);
    // The last entry is the one reopen() has just added, and it carries the profile taken from the
    // earlier opening.
    EXPECT_EQ(intent_store::actionsOf(db(), id).back().browserProfileName, QStringLiteral("Work"));
}

// Two kinds of outcome are told apart: skipped when there is no browser to try, and failed when a
// named browser is not installed or does not start.
TEST_F(ReopenTest, FailuresNameTheirCauseAndRecordNothing) {
    Browser broken;
    broken.name = QStringLiteral("Broken");
    broken.executable = escapeExecutable(fixture.bin() + QStringLiteral("/missing-browser"));
    struct Case {
        const char* name;
        std::optional<QString> selected;
        std::optional<QString> lastOpenedWith;
        const char* message;  // a part of the outcome's message
        Kind kind = Kind::failed;
    };
    // An optional that holds an empty name counts as no choice, so the second case ends like the
    // first instead of reporting a nameless browser as not installed.
    const std::vector<Case> cases = {
        {"nothing selected, never opened", std::nullopt, std::nullopt,
         "Can't open because no browser is selected", Kind::skipped},
        {"selected name empty, never opened", QString(), std::nullopt,
         "Can't open because no browser is selected", Kind::skipped},
        {"selected browser not installed", QStringLiteral("Gone"), std::nullopt,
         "Can't open because the browser \"Gone\" is not installed"},
        {"last opening's browser not installed", std::nullopt, QStringLiteral("Gone"),
         "Can't open because the browser \"Gone\" is not installed"},
        {"browser does not start", QStringLiteral("Broken"), std::nullopt,
         "Could not start Broken: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link per case, so the opening logged for one case can't serve as the fallback of
        // another.
        const std::int64_t id = add(Status::seen);
        db().write([&]() {
            URLIntent intent = stored(id);
            intent.selectBrowserName = c.selected;
            intent_store::put(db(), intent);
        });
        if (c.lastOpenedWith) {
            opened(id, *c.lastOpenedWith, std::nullopt);
        }
        // Taken after the setup, so the comparisons cover only what reopen() does. Where an
        // earlier opening was logged, there is one entry before and there must still be one after.
        const URLIntent before = stored(id);
        const std::size_t entries = intent_store::actionsOf(db(), id).size();
        auto page = operations(kPast, {fake, broken});
        // Keeps what the call prints to stderr out of the test output; that text is not checked.
        testing::internal::CaptureStderr();
        const OperationOutcome outcome = page->reopen(id);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_THAT(outcome.message.toStdString(), HasSubstr(c.message));
        EXPECT_EQ(stored(id), before);
        EXPECT_EQ(intent_store::actionsOf(db(), id).size(), entries);
    }
}

// ---- Card ------------------------------------------------------------------------------------

class LoadCardTest : public LinkOperationsTest {
protected:
    LoadCardTest() {
        test::HttpTestServer::Response page;
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        page.body =
            "<html><head><title>New title</title>"
            "<meta property=\"og:image\" content=\"http://127.0.0.1/p.png\">"
            "<meta name=\"description\" content=\"New description\"></head></html>";
        http.route("/card", page);
        // Port 0 lets the system pick a free port. The server is destroyed when the constructor
        // ends, which leaves the address pointing at a port it no longer listens on.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    }

    // Runs loadCard on the page's operations to its answer.
    OperationOutcome load(LinkOperations& ops, std::int64_t id,
                          const std::function<void()>& meanwhile = {}) {
        std::optional<OperationOutcome> outcome;
        ops.loadCard(id, &m_page, [&](const OperationOutcome& o) { outcome = o; });
        EXPECT_FALSE(outcome.has_value());  // always on a later turn
        // The answer is handled only once events are processed, so meanwhile() runs after the
        // start of the load and before its result is stored.
        if (meanwhile) {
            meanwhile();
        }
        EXPECT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }, 30s));
        return outcome.value_or(OperationOutcome{});
    }

    // Sets just the three fields a card holds. Comparing whole links afterwards shows that notes,
    // labels, status and times were left alone.
    static void withCard(URLIntent& intent) {
        intent.title = QStringLiteral("New title");
        intent.image = QStringLiteral("http://127.0.0.1/p.png");
        intent.description = QStringLiteral("New description");
    }

    test::HttpTestServer http;
    QString refused;

private:
    QObject m_page;
};

TEST_F(LoadCardTest, StoresOnlyTheCard) {
    const std::int64_t id = add(Status::pending, http.url("/card"));
    URLIntent expected = stored(id);
    withCard(expected);
    auto page = operations(kPending);
    EXPECT_EQ(load(*page, id).kind, Kind::done);
    EXPECT_EQ(stored(id), expected);
}

// The link has left the pending page by the time its card arrives, and the outcome is still done:
// being on the page counts when the load starts, not when it ends.
TEST_F(LoadCardTest, ALinkDismissedMeanwhileStaysDismissedAndGetsItsCard) {
    const std::int64_t id = add(Status::pending, http.url("/card"));
    auto page = operations(kPending);
    URLIntent expected;
    const OperationOutcome outcome = load(*page, id, [&]() {
        URLIntent intent = stored(id);
        intent.dismiss();
        URLIntentAction entry;
        entry.action = URLIntentActions::dismissed;
        intent_store::recordAction(db(), intent, entry);
        // Read back after the dismissal, so it holds the new status and time. If loadCard() wrote
        // back a copy from before, it would undo them and fail the comparison.
        expected = stored(id);
    });
    EXPECT_EQ(outcome.kind, Kind::done);
    withCard(expected);
    EXPECT_EQ(stored(id), expected);
    EXPECT_EQ(stored(id).status, Status::dismissed);
}

// The card arrives with no link left to hold it. The last check makes sure that storing it does
// not bring the link back.
TEST_F(LoadCardTest, ALinkDeletedMeanwhileIsSkipped) {
    const std::int64_t id = add(Status::pending, http.url("/card"));
    auto page = operations(kPending);
    const OperationOutcome outcome = load(*page, id, [&]() { remove(id); });
    EXPECT_EQ(outcome.kind, Kind::skipped);
    EXPECT_EQ(outcome.message, kLeft);
    EXPECT_EQ(intent_store::findById(db(), id), std::nullopt);
}

TEST_F(LoadCardTest, AnErrorStoresNothing) {
    const std::int64_t id = add(Status::pending, refused);
    const URLIntent before = stored(id);
    auto page = operations(kPending);
    const OperationOutcome outcome = load(*page, id);
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("Error: ")))
        << outcome.message.toStdString();
    // The prefix "Error: " is seven characters long, so a longer message has to say something
    // about the cause.
    EXPECT_GT(outcome.message.size(), 7);
    EXPECT_EQ(stored(id), before);
}

TEST_F(LoadCardTest, ALinkOutsideThePageIsSkippedWithoutFetching) {
    const std::int64_t id = add(Status::dismissed, http.url("/card"));
    const URLIntent before = stored(id);
    auto page = operations(kPending);
    EXPECT_EQ(load(*page, id).kind, Kind::skipped);
    // The link was not on the page when the load began. The hit count tells a link turned away
    // beforehand from one whose card was fetched and then dropped.
    EXPECT_EQ(http.hits("/card"), 0);
    EXPECT_EQ(stored(id), before);
}

TEST_F(LoadCardTest, AClosedPageIsNotAnsweredButTheCardIsKept) {
    const std::int64_t id = add(Status::pending, http.url("/card"));
    auto page = operations(kPending);
    auto context = std::make_unique<QObject>();
    bool answered = false;
    page->loadCard(id, context.get(), [&](const OperationOutcome&) { answered = true; });
    // Destroyed before any event is processed, so the callback's receiver is gone when the answer
    // comes. The operations object lives on and can still store the card.
    context.reset();
    // No callback will come, so the wait watches the store for the new title.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return stored(id).title == QStringLiteral("New title"); }, 30s));
    // Gives a late answer the chance to arrive before it is ruled out.
    test::drainEvents();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace fw
