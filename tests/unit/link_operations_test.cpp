#include "models/link_operations.h"

#include "browsers/browser_list.h"
#include "browsers/escape_executable.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_results.h"
#include "store/database.h"
#include "support/http_test_server.h"
#include "support/test_env.h"
#include "unit/browsers_fixture.h"

#include <QPointer>
#include <QTcpServer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

using namespace std::chrono_literals;
using Kind = OperationOutcome::Kind;
using Status = URLIntentStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::vector<Status> kPending = {Status::pending};
const std::vector<Status> kPast = {Status::seen, Status::dismissed};
const QString kLeft = QStringLiteral("This link is no longer in this list");

// A store, an engine with rules of the test's choosing, the rule-results channel and a browser
// list, all real; the operations of one page over them.
class LinkOperationsTest : public ::testing::Test {
protected:
    LinkOperationsTest() {
        m_published = ruleResults.queue.subscribe(
            &m_context,
            [this](const RuleResultsToExecuteQueueItem& item) { published.push_back(item); });
    }

    Database& db() { return store.database(); }

    std::int64_t add(Status status, const QString& url = QStringLiteral("https://example.org/a")) {
        URLIntent intent(url);
        intent.created = 1000;
        intent.status = status;
        intent.notes = QStringLiteral("old notes");
        intent.labels = QStringList{QStringLiteral("old")};
        intent.title = QStringLiteral("Old title");
        if (status == Status::seen) {
            intent.lastOpened = 2000;
        } else if (status == Status::dismissed) {
            intent.lastDismissed = 3000;
        } else if (status == Status::scheduled) {
            intent.snoozedUntil = 4000;
        }
        intent_store::store(db(), intent);
        return intent.id;
    }

    // `count` pending links, in one transaction.
    std::vector<std::int64_t> addPending(int count) {
        std::vector<std::int64_t> ids;
        ids.reserve(static_cast<std::size_t>(count));
        db().write([&]() {
            for (int i = 0; i < count; ++i) {
                ids.push_back(add(Status::pending));
            }
        });
        return ids;
    }

    // Deletes the link as another program might (the program itself never does).
    void remove(std::int64_t id) {
        db().write([&]() {
            db().prepare("DELETE FROM URLIntentLabel WHERE intent = ?1").bind(1, id).run();
            db().prepare("DELETE FROM URLIntent WHERE id = ?1").bind(1, id).run();
        });
    }

    URLIntent stored(std::int64_t id) {
        std::optional<URLIntent> intent = intent_store::findById(db(), id);
        EXPECT_TRUE(intent.has_value()) << "link " << id;
        return intent.value_or(URLIntent());
    }

    void setRules(const std::vector<const char*>& texts) {
        std::vector<Rule> rules;
        int position = 0;
        for (const char* text : texts) {
            Rule rule = parseRuleDsl(QString::fromUtf8(text));
            rule.position = ++position;
            rules.push_back(std::move(rule));
        }
        engine.setRules(std::move(rules));
    }

    // Operations of a page whose browser list has arrived.
    std::unique_ptr<LinkOperations> operations(std::vector<Status> statuses,
                                               const std::vector<Browser>& installed = {}) {
        browsers.publishDiscovered(installed);
        auto ops = std::make_unique<LinkOperations>(store, engine, ruleResults, browsers,
                                                    std::move(statuses));
        EXPECT_TRUE(test::processEventsUntil([&] { return ops->browsers().has_value(); }));
        return ops;
    }

    test::ScopedTimeZone tz{"Europe/Berlin"};
    test::ScopedClock clock{test::localTime("2024-05-01 09:30:00")};
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};
    Engine engine;
    RuleResultsToExecuteQueue ruleResults;
    BrowsersPubSubReplay browsers{[]() { return std::vector<Browser>{}; }};
    std::vector<RuleResultsToExecuteQueueItem> published;

private:
    QObject m_context;
    Subscription m_published;
};

// A rule that would change every link it sees, so that an operation carried out on a link it
// should have left alone shows in the store.
constexpr const char* kDismissRule = "when rules are manually run\nthen dismiss";

TEST_F(LinkOperationsTest, LinksGoneOrOutsideThePageAreLeftAlone) {
    setRules({kDismissRule});
    struct Op {
        const char* name;
        std::function<OperationOutcome(LinkOperations&, std::int64_t)> run;
    };
    const std::vector<Op> ops = {
        {"setLabels", [](LinkOperations& o, std::int64_t id) { return o.setLabels(id, {"new"}); }},
        {"setNotes", [](LinkOperations& o, std::int64_t id) { return o.setNotes(id, "new"); }},
        {"restore", [](LinkOperations& o, std::int64_t id) { return o.restore(id); }},
        {"applyRules", [](LinkOperations& o, std::int64_t id) { return o.applyRules(id); }},
        {"simulate",
         [](LinkOperations& o, std::int64_t id) {
             SimulationOutcome s = o.simulate(id);
             EXPECT_FALSE(s.result.has_value());
             return s.outcome;
         }},
        {"history",
         [](LinkOperations& o, std::int64_t id) {
             HistoryOutcome h = o.history(id);
             EXPECT_FALSE(h.intent.has_value());
             EXPECT_TRUE(h.actions.empty());
             return h.outcome;
         }},
        {"reopen", [](LinkOperations& o, std::int64_t id) { return o.reopen(id); }},
    };
    struct Situation {
        const char* name;
        std::vector<Status> page;
        std::optional<Status> status;  // none: the link was deleted
    };
    const std::vector<Situation> situations = {
        {"deleted", kPast, std::nullopt},
        {"dismissed, on the pending page", kPending, Status::dismissed},
        {"pending, on the past page", kPast, Status::pending},
        {"snoozed, on the past page", kPast, Status::scheduled},
    };
    Browser fake;
    fake.name = QStringLiteral("Fake");
    fake.executable = QStringLiteral("/nonexistent/fake-browser");
    for (const Situation& situation : situations) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(situation.name) + ", " + op.name);
            const std::int64_t id = add(situation.status.value_or(Status::seen));
            db().write([&]() {
                URLIntent intent = stored(id);
                intent.selectBrowserName = fake.name;
                intent_store::put(db(), intent);
            });
            if (!situation.status) {
                remove(id);
            }
            const std::optional<URLIntent> before = intent_store::findById(db(), id);
            auto page = operations(situation.page, {fake});

            const OperationOutcome outcome = op.run(*page, id);
            EXPECT_EQ(outcome.kind, Kind::skipped);
            EXPECT_EQ(outcome.message, kLeft);
            EXPECT_EQ(intent_store::findById(db(), id), before);
            EXPECT_TRUE(intent_store::actionsOf(db(), id).empty());
            test::drainEvents();
            EXPECT_TRUE(published.empty());
        }
    }
}

TEST_F(LinkOperationsTest, EachWriteChangesOnlyWhatItOwns) {
    struct Case {
        const char* name;
        Status status;
        std::vector<Status> page;
        std::function<OperationOutcome(LinkOperations&, std::int64_t)> run;
        Kind kind;
        std::function<void(URLIntent&)> expected;  // applied to the record as it was
        std::vector<URLIntentActions> actions;
    };
    const std::vector<Case> cases = {
        {"labels: blanks and repeats dropped, order kept",
         Status::pending,
         kPending,
         [](LinkOperations& o, std::int64_t id) {
             return o.setLabels(id, {" b", "a", "", "  ", "b", "A", "c\t", "a"});
         },
         Kind::done,
         [](URLIntent& i) {
             i.labels = QStringList{"b", "a", "c"};
         },
         {}},
        {"labels: none left",
         Status::seen,
         kPast,
         [](LinkOperations& o, std::int64_t id) {
             return o.setLabels(id, {" ", ""});
         },
         Kind::done,
         [](URLIntent& i) { i.labels = QStringList{}; },
         {}},
        {"notes stored as typed",
         Status::dismissed,
         kPast,
         [](LinkOperations& o, std::int64_t id) { return o.setNotes(id, "  two\nlines  "); },
         Kind::done,
         [](URLIntent& i) { i.notes = QStringLiteral("  two\nlines  "); },
         {}},
        {"notes emptied",
         Status::pending,
         kPending,
         [](LinkOperations& o, std::int64_t id) { return o.setNotes(id, ""); },
         Kind::done,
         [](URLIntent& i) { i.notes = QString(); },
         {}},
        {"restore a seen link: times kept",
         Status::seen,
         kPast,
         [](LinkOperations& o, std::int64_t id) { return o.restore(id); },
         Kind::done,
         [](URLIntent& i) { i.status = Status::pending; },
         {URLIntentActions::restored}},
        {"restore a dismissed link",
         Status::dismissed,
         kPast,
         [](LinkOperations& o, std::int64_t id) { return o.restore(id); },
         Kind::done,
         [](URLIntent& i) { i.status = Status::pending; },
         {URLIntentActions::restored}},
        {"restore refuses a pending link on a page that lists it",
         Status::pending,
         kPending,
         [](LinkOperations& o, std::int64_t id) { return o.restore(id); },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"restore refuses a snoozed link",
         Status::scheduled,
         {Status::scheduled},
         [](LinkOperations& o, std::int64_t id) { return o.restore(id); },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = add(c.status);
        URLIntent expected = stored(id);
        c.expected(expected);
        auto page = operations(c.page);
        EXPECT_EQ(c.run(*page, id).kind, c.kind);
        EXPECT_EQ(stored(id), expected);
        std::vector<URLIntentActions> kinds;
        for (const URLIntentAction& action : intent_store::actionsOf(db(), id)) {
            kinds.push_back(action.action.value());
        }
        EXPECT_EQ(kinds, c.actions);
    }
}

TEST_F(LinkOperationsTest, HistoryHasTheRecordAndItsEntriesInOrder) {
    const std::int64_t id = add(Status::seen);
    URLIntent intent = stored(id);
    URLIntentAction opened;
    opened.action = URLIntentActions::opened;
    opened.browserName = QStringLiteral("Firefox");
    intent_store::recordAction(db(), intent, opened);
    URLIntentAction dismissed;
    dismissed.action = URLIntentActions::dismissed;
    intent.dismiss();
    intent_store::recordAction(db(), intent, dismissed);

    auto page = operations(kPast);
    const HistoryOutcome history = page->history(id);
    EXPECT_TRUE(history.outcome.isDone());
    EXPECT_EQ(history.intent, stored(id));
    ASSERT_EQ(history.actions.size(), 2u);
    EXPECT_EQ(history.actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(history.actions[0].browserName, QStringLiteral("Firefox"));
    EXPECT_EQ(history.actions[1].action, URLIntentActions::dismissed);
}

TEST_F(LinkOperationsTest, ApplyRulesStoresTheChangesAndHandsOnWhatIsLeftToDo) {
    setRules({"when rules are manually run\nthen add label \"ruled\"",
              "when rules are manually run and domain contains \"window\"\nthen show window",
              "when url is added\nthen dismiss"});
    const std::int64_t quiet = add(Status::pending, QStringLiteral("https://quiet.example/"));
    const std::int64_t loud = add(Status::pending, QStringLiteral("https://window.example/"));
    auto page = operations(kPending);

    EXPECT_EQ(page->applyRules(quiet).kind, Kind::done);
    EXPECT_EQ(page->applyRules(loud).kind, Kind::done);
    for (std::int64_t id : {quiet, loud}) {
        EXPECT_EQ(stored(id).labels, (QStringList{"old", "ruled"}));
        EXPECT_EQ(stored(id).status, Status::pending);  // the urlAdded rule did not run
    }
    // Only the link that left something to do reaches the program, already stored.
    ASSERT_TRUE(test::processEventsUntil([&] { return !published.empty(); }));
    test::drainEvents();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].intent, stored(loud));
    RuleResultsForUrlIntent left;
    left.showWindow = true;
    EXPECT_EQ(published[0].results, left);
}

TEST_F(LinkOperationsTest, DryRunLeavesTheStoredLinkAsItIs) {
    setRules({"when rules are manually run\nthen add label \"x\"", kDismissRule});
    const std::int64_t id = add(Status::pending);
    const URLIntent before = stored(id);
    auto page = operations(kPending);

    const SimulationOutcome simulation = page->simulate(id);
    ASSERT_TRUE(simulation.outcome.isDone());
    ASSERT_TRUE(simulation.result.has_value());
    EXPECT_EQ(simulation.result->initialIntent, before);
    EXPECT_EQ(simulation.result->simulatedIntent.status, Status::dismissed);
    EXPECT_EQ(simulation.result->simulatedIntent.labels, (QStringList{"old", "x"}));
    EXPECT_FALSE(simulation.result->simulatedIntent.isStored());
    EXPECT_TRUE(simulation.result->results.saveChanges);
    EXPECT_EQ(stored(id), before);
    EXPECT_TRUE(intent_store::actionsOf(db(), id).empty());
    test::drainEvents();
    EXPECT_TRUE(published.empty());
}

TEST_F(LinkOperationsTest, ApplyRulesToAllRunsInChunksWithProgress) {
    setRules({"when rules are manually run\nthen add label \"ruled\""});
    const std::vector<std::int64_t> ids = addPending(250);
    // One link leaves the page before its chunk runs; it is passed over.
    db().write([&]() {
        URLIntent left = stored(ids[180]);
        left.dismiss();
        intent_store::put(db(), left);
    });
    auto page = operations(kPending);
    std::vector<std::pair<int, int>> progress;
    std::optional<OperationOutcome> outcome;
    auto run = page->applyRulesToAll(
        ids, [&](int handled, int total) { progress.emplace_back(handled, total); },
        [&](const OperationOutcome& o) { outcome = o; });
    EXPECT_TRUE(progress.empty());  // nothing runs before the event loop turns
    EXPECT_FALSE(run->finished());
    ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_THAT(progress,
                ElementsAre(std::pair(100, 250), std::pair(200, 250), std::pair(250, 250)));
    EXPECT_EQ(outcome->kind, Kind::done);
    EXPECT_EQ(outcome->message,
              QStringLiteral("Applied rules to 249 links; 1 were no longer in this list"));
    EXPECT_TRUE(run->finished());
    for (std::int64_t id : ids) {
        EXPECT_EQ(stored(id).labels->contains(QStringLiteral("ruled")), id != ids[180]);
    }
}

TEST_F(LinkOperationsTest, ApplyRulesToAllStopsWhenCancelledFailingOrClosed) {
    setRules({"when rules are manually run\nthen add label \"ruled\""});
    auto ruled = [&](const std::vector<std::int64_t>& ids) {
        int count = 0;
        for (std::int64_t id : ids) {
            count += stored(id).labels->count(QStringLiteral("ruled"));
        }
        return count;
    };

    {
        SCOPED_TRACE("cancelled after the first chunk");
        const std::vector<std::int64_t> ids = addPending(250);
        auto page = operations(kPending);
        std::optional<OperationOutcome> outcome;
        std::shared_ptr<LinkOperations::Run> run;
        run = page->applyRulesToAll(
            ids, [&](int, int) { run->cancel(); }, [&](const OperationOutcome& o) { outcome = o; });
        ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, Kind::done);
        EXPECT_EQ(outcome->message,
                  QStringLiteral("Cancelled after applying rules to 100 of 250 links"));
        EXPECT_EQ(ruled(ids), 100);
        EXPECT_TRUE(run->finished());
    }
    {
        SCOPED_TRACE("closed after the first chunk");
        const std::vector<std::int64_t> ids = addPending(250);
        auto page = operations(kPending);
        int chunks = 0;
        bool done = false;
        // The handle is dropped at once: the run goes on without it.
        page->applyRulesToAll(
            ids, [&](int, int) { ++chunks; }, [&](const OperationOutcome&) { done = true; });
        ASSERT_TRUE(test::processEventsUntil([&] { return chunks == 1; }));
        page.reset();
        test::drainEvents();
        EXPECT_EQ(chunks, 1);
        EXPECT_FALSE(done);
        EXPECT_EQ(ruled(ids), 100);
    }
    {
        SCOPED_TRACE("the store fails in the second chunk");
        const std::vector<std::int64_t> ids = addPending(250);
        auto page = operations(kPending);
        std::optional<OperationOutcome> outcome;
        page->applyRulesToAll(
            ids,
            [&](int, int) {
                db().exec(
                    "CREATE TRIGGER refuse BEFORE UPDATE ON URLIntent "
                    "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
            },
            [&](const OperationOutcome& o) { outcome = o; });
        ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->kind, Kind::failed);
        EXPECT_THAT(outcome->message.toStdString(),
                    HasSubstr("Applied rules to 100 links, then stopped: "));
        EXPECT_THAT(outcome->message.toStdString(), HasSubstr("the disk is full"));
        // The failed chunk was rolled back as a whole.
        EXPECT_EQ(ruled(ids), 100);
    }
}

TEST_F(LinkOperationsTest, StoreErrorsBecomeFailedOutcomes) {
    const std::int64_t id = add(Status::pending);
    auto page = operations(kPending);
    db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON URLIntent "
        "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    testing::internal::CaptureStderr();
    const OperationOutcome outcome = page->setNotes(id, QStringLiteral("new"));
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_THAT(outcome.message.toStdString(), HasSubstr("the disk is full"));
    EXPECT_THAT(console, HasSubstr("the disk is full"));
    EXPECT_EQ(stored(id).notes, QStringLiteral("old notes"));
}

// ---- Re-open ---------------------------------------------------------------------------------

class ReopenTest : public LinkOperationsTest {
protected:
    ReopenTest() {
        program = fixture.writeRecorder(fixture.bin() + QStringLiteral("/fake-browser"));
        fake.name = QStringLiteral("Fake");
        fake.executable = escapeExecutable(program);
        fake.profileArgument = QStringLiteral("--profile-directory=%s");
        BrowserProfile work;
        work.name = QStringLiteral("Work");
        work.key = QStringLiteral("Profile 1");
        fake.addProfile(work);
    }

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

TEST_F(ReopenTest, OpensInTheSelectedBrowserAndKeepsADismissedLinkDismissed) {
    const std::int64_t id = add(Status::dismissed);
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
    EXPECT_EQ(after.lastOpened, Clock::now());
    const std::vector<URLIntentAction> actions = intent_store::actionsOf(db(), id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(actions[0].browserName, QStringLiteral("Fake"));
    EXPECT_EQ(actions[0].browserProfileName, QStringLiteral("Work"));
}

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
    EXPECT_EQ(intent_store::actionsOf(db(), id).back().browserProfileName, QStringLiteral("Work"));
}

TEST_F(ReopenTest, FailuresNameTheirCauseAndRecordNothing) {
    Browser broken;
    broken.name = QStringLiteral("Broken");
    broken.executable = escapeExecutable(fixture.bin() + QStringLiteral("/missing-browser"));
    struct Case {
        const char* name;
        std::optional<QString> selected;
        std::optional<QString> lastOpenedWith;
        const char* message;  // a part of the outcome's message
    };
    const std::vector<Case> cases = {
        {"nothing selected, never opened", std::nullopt, std::nullopt,
         "Can't open because no browser is selected"},
        {"selected name empty, never opened", QString(), std::nullopt,
         "Can't open because no browser is selected"},
        {"selected browser not installed", QStringLiteral("Gone"), std::nullopt,
         "Can't open because the browser \"Gone\" is not installed"},
        {"last opening's browser not installed", std::nullopt, QStringLiteral("Gone"),
         "Can't open because the browser \"Gone\" is not installed"},
        {"browser does not start", QStringLiteral("Broken"), std::nullopt,
         "Could not start Broken: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = add(Status::seen);
        db().write([&]() {
            URLIntent intent = stored(id);
            intent.selectBrowserName = c.selected;
            intent_store::put(db(), intent);
        });
        if (c.lastOpenedWith) {
            opened(id, *c.lastOpenedWith, std::nullopt);
        }
        const URLIntent before = stored(id);
        const std::size_t entries = intent_store::actionsOf(db(), id).size();
        auto page = operations(kPast, {fake, broken});
        testing::internal::CaptureStderr();
        const OperationOutcome outcome = page->reopen(id);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.kind, Kind::failed);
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
        if (meanwhile) {
            meanwhile();
        }
        EXPECT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }, 30s));
        return outcome.value_or(OperationOutcome{});
    }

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
        expected = stored(id);
    });
    EXPECT_EQ(outcome.kind, Kind::done);
    withCard(expected);
    EXPECT_EQ(stored(id), expected);
    EXPECT_EQ(stored(id).status, Status::dismissed);
}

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
    EXPECT_GT(outcome.message.size(), 7);
    EXPECT_EQ(stored(id), before);
}

TEST_F(LoadCardTest, ALinkOutsideThePageIsSkippedWithoutFetching) {
    const std::int64_t id = add(Status::dismissed, http.url("/card"));
    const URLIntent before = stored(id);
    auto page = operations(kPending);
    EXPECT_EQ(load(*page, id).kind, Kind::skipped);
    EXPECT_EQ(http.hits("/card"), 0);
    EXPECT_EQ(stored(id), before);
}

TEST_F(LoadCardTest, AClosedPageIsNotAnsweredButTheCardIsKept) {
    const std::int64_t id = add(Status::pending, http.url("/card"));
    auto page = operations(kPending);
    auto context = std::make_unique<QObject>();
    bool answered = false;
    page->loadCard(id, context.get(), [&](const OperationOutcome&) { answered = true; });
    context.reset();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return stored(id).title == QStringLiteral("New title"); }, 30s));
    test::drainEvents();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace fw
