/*
 * Runs a page's link operations (LinkOperations) against a real store, rule engine and browser
 * list, and checks the outcome handed back, the record left in the store, its history entries and
 * what reaches the rule-results queue. The early tests are tables: a loop adds a fresh link per
 * row, runs the operation and compares. A page is built with the statuses it lists, and an
 * operation first has to find its link among them. Queue items and the chunks of a bulk run arrive
 * through the Qt event loop, so those tests must turn it before they look.
 */
#include "unit/link_operations_fixture.h"

namespace fw {
namespace {

using test::kLeft;
using test::kPast;
using test::kPending;
using test::kSnoozed;
using test::LinkOperationsTest;
using Kind = OperationOutcome::Kind;
using Status = URLIntentStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
// A rule that would change every link it sees, so that an operation carried out on a link it
// should have left alone shows in the store.
constexpr const char* kDismissRule = "when rules are manually run\nthen dismiss";

// Crosses the nine operations with the five situations, 45 runs in one store. The outcome has to
// be a skip with the same message whether the link was deleted or has moved to a status the page
// does not list.
TEST_F(LinkOperationsTest, LinksGoneOrOutsideThePageAreLeftAlone) {
    setRules({kDismissRule});
    struct Op {
        const char* name;
        // One signature for all rows, so that the loop can treat them alike. The dry run and the
        // history return wider structs; their lambdas check that the extra parts are empty and
        // pass on the inner outcome.
        std::function<OperationOutcome(LinkOperations&, std::int64_t)> run;
    };
    const std::vector<Op> ops = {
        {"setLabels", [](LinkOperations& o, std::int64_t id) { return o.setLabels(id, {"new"}); }},
        {"setNotes", [](LinkOperations& o, std::int64_t id) { return o.setNotes(id, "new"); }},
        {"restore", [](LinkOperations& o, std::int64_t id) { return o.restore(id); }},
        {"applyRules", [](LinkOperations& o, std::int64_t id) { return o.applyRules(id); }},
        {"simulate",
         [](LinkOperations& o, std::int64_t id) {
             // A skipped dry run has no result to show, so a caller must look at the outcome
             // before it reads the result.
             SimulationOutcome s = o.simulate(id);
             EXPECT_FALSE(s.result.has_value());
             return s.outcome;
         }},
        {"history",
         [](LinkOperations& o, std::int64_t id) {
             // The same holds for the history: no record and no entries come with a skip, even
             // where the link still exists under another status.
             HistoryOutcome h = o.history(id);
             EXPECT_FALSE(h.intent.has_value());
             EXPECT_TRUE(h.actions.empty());
             return h.outcome;
         }},
        {"reopen", [](LinkOperations& o, std::int64_t id) { return o.reopen(id); }},
        {"snooze",
         [](LinkOperations& o, std::int64_t id) {
             // The time differs from the 4000 that a snoozed link gets from add(), so a snooze
             // carried out by mistake would change the record.
             return o.snooze(id, {QStringLiteral("In 1 hour"), 5000});
         }},
        {"cancelSnooze", [](LinkOperations& o, std::int64_t id) { return o.cancelSnooze(id); }},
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
        {"pending, on the snoozed page", kSnoozed, Status::pending},
    };
    // Gives reopen a browser it could pick, so that a skip can't be explained by an empty browser
    // list. The path does not exist, so a reopen carried out by mistake starts no real program.
    Browser fake;
    fake.name = QStringLiteral("Fake");
    fake.executable = QStringLiteral("/nonexistent/fake-browser");
    for (const Situation& situation : situations) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(situation.name) + ", " + op.name);
            // A link to be deleted is first added as seen, which the past page lists. Its absence
            // is then the one reason left for the skip.
            const std::int64_t id = add(situation.status.value_or(Status::seen));
            // The read and the put share one write transaction. The record now names the fake
            // browser, the one that operations() publishes below.
            db().write([&]() {
                URLIntent intent = stored(id);
                intent.selectBrowserName = fake.name;
                intent_store::put(db(), intent);
            });
            // Deleting has to wait until the put above is done, since stored() expects the record
            // to be there.
            if (!situation.status) {
                remove(id);
            }
            // Empty for the deleted link, so the comparison after the run also catches an
            // operation that brings the record back.
            const std::optional<URLIntent> before = intent_store::findById(db(), id);
            // Builds a new page for this run. operations() returns once the browser list has
            // arrived, so the operation does not meet a page that is still waiting for it.
            auto page = operations(situation.page, {fake});

            const OperationOutcome outcome = op.run(*page, id);
            EXPECT_EQ(outcome.kind, Kind::skipped);
            EXPECT_EQ(outcome.message, kLeft);
            EXPECT_EQ(intent_store::findById(db(), id), before);
            EXPECT_TRUE(intent_store::actionsOf(db(), id).empty());
            // Published results are delivered by the event loop. Without this turn the list would
            // be empty even if something had been queued.
            test::drainEvents();
            EXPECT_TRUE(published.empty());
        }
    }
}

// Takes the record as stored, applies to that copy the change a row expects, runs the operation
// and compares the copy with the store. A field changed beyond the expected ones makes the two
// differ, so a row need not list what stays.
TEST_F(LinkOperationsTest, EachWriteChangesOnlyWhatItOwns) {
    struct Case {
        const char* name;
        Status status;
        std::vector<Status> page;
        std::function<OperationOutcome(LinkOperations&, std::int64_t)> run;
        // Refusals are rows too: they expect a skip, an untouched record and no history entry.
        // Their pages list the link's status, so the refusal comes from the operation's own check
        // and not from the page's.
        Kind kind;
        std::function<void(URLIntent&)> expected;  // applied to the record as it was
        // The kinds of history entry the operation leaves, in order. Edits of labels and notes
        // leave none; a change of status leaves one.
        std::vector<URLIntentActions> actions;
    };
    const auto dismiss = [](LinkOperations& o, std::int64_t id) { return o.dismiss(id); };
    const auto dismissedNow = [](URLIntent& i) {
        i.status = Status::dismissed;
        // The expectation is built before the operation runs, so the two times agree because the
        // fixture's ScopedClock sets the time for both.
        i.lastDismissed = Clock::now();
    };
    const std::vector<Case> cases = {
        {"labels: blanks and repeats dropped, order kept",
         Status::pending,
         kPending,
         [](LinkOperations& o, std::int64_t id) {
             // Traced: " b" is trimmed to "b", "a" is kept, the two blanks go, the second "b" is a
             // repeat, "A" repeats "a" when case is ignored, "c\t" becomes "c", and the last "a"
             // is a repeat. The first spelling met is the one that stays.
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
             // Both entries are blank, so nothing is left. The expected value is an empty list,
             // which is not the same as a record with no labels value at all.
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
         kSnoozed,
         [](LinkOperations& o, std::int64_t id) { return o.restore(id); },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"dismiss a pending link",
         Status::pending,
         kPending,
         dismiss,
         Kind::done,
         dismissedNow,
         {URLIntentActions::dismissed}},
        {"dismiss a snoozed link: its snooze time kept",
         Status::scheduled,
         kSnoozed,
         dismiss,
         Kind::done,
         dismissedNow,
         {URLIntentActions::dismissed}},
        {"dismiss refuses a seen link on a page that lists it",
         Status::seen,
         kPast,
         dismiss,
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"snooze a pending link: labels, notes and card kept",
         Status::pending,
         kPending,
         [](LinkOperations& o, std::int64_t id) {
             // The choice pairs a text with a time. The stored time is the 9000 given here,
             // whatever the text says.
             return o.snooze(id, {QStringLiteral("5pm Today"), 9000});
         },
         Kind::done,
         [](URLIntent& i) {
             // Status and wake time are the whole change. The old labels, notes and title set by
             // add() have to come through, or the comparison fails.
             i.status = Status::scheduled;
             i.snoozedUntil = 9000;
         },
         {URLIntentActions::scheduled}},
        {"snooze refuses a seen link on a page that lists it",
         Status::seen,
         kPast,
         [](LinkOperations& o, std::int64_t id) {
             // The past page lists seen links, so the page check passes and the link's status is
             // what rules the snooze out.
             return o.snooze(id, {QStringLiteral("In 1 hour"), 9000});
         },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"snooze refuses a link snoozed already",
         Status::scheduled,
         {Status::pending, Status::scheduled},
         [](LinkOperations& o, std::int64_t id) {
             // The page lists both statuses, so the link is found. Its first wake time, 4000, must
             // survive and not be replaced by 9000.
             return o.snooze(id, {QStringLiteral("In 1 hour"), 9000});
         },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"cancel a snooze",
         Status::scheduled,
         kSnoozed,
         [](LinkOperations& o, std::int64_t id) { return o.cancelSnooze(id); },
         Kind::done,
         [](URLIntent& i) {
             // Cancelling clears the wake time (4000 becomes none), whereas dismissing a snoozed
             // link, in a row above, keeps it. The history entry is the same "restored" that a
             // restore leaves.
             i.status = Status::pending;
             i.snoozedUntil.reset();
         },
         {URLIntentActions::restored}},
        {"cancel refuses a link woken meanwhile",
         Status::pending,
         {Status::pending, Status::scheduled},
         [](LinkOperations& o, std::int64_t id) { return o.cancelSnooze(id); },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
        {"cancel refuses a dismissed link",
         Status::dismissed,
         {Status::dismissed, Status::scheduled},
         [](LinkOperations& o, std::int64_t id) { return o.cancelSnooze(id); },
         Kind::skipped,
         [](URLIntent&) {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = add(c.status);
        // Read back from the store rather than built by hand, so that the copy also has the id and
        // whatever else the store filled in.
        URLIntent expected = stored(id);
        c.expected(expected);
        auto page = operations(c.page);
        EXPECT_EQ(c.run(*page, id).kind, c.kind);
        EXPECT_EQ(stored(id), expected);
        std::vector<URLIntentActions> kinds;
        // The entries are read for this link's id alone, so links of earlier rows in the same
        // store don't add to the list.
        for (const URLIntentAction& action : intent_store::actionsOf(db(), id)) {
            kinds.push_back(action.action.value());
        }
        EXPECT_EQ(kinds, c.actions);
    }
}

// Writes two entries straight into the store, without a page, then reads them through one. They
// come back oldest first: the opening at index 0, the dismissal at 1.
TEST_F(LinkOperationsTest, HistoryHasTheRecordAndItsEntriesInOrder) {
    const std::int64_t id = add(Status::seen);
    URLIntent intent = stored(id);
    URLIntentAction opened;
    opened.action = URLIntentActions::opened;
    opened.browserName = QStringLiteral("Firefox");
    intent_store::recordAction(db(), intent, opened);
    URLIntentAction dismissed;
    dismissed.action = URLIntentActions::dismissed;
    // Dismisses the copy in memory before it is handed over with its entry. The past page lists
    // seen and dismissed links alike, so the link belongs to it before and after.
    intent.dismiss();
    intent_store::recordAction(db(), intent, dismissed);

    auto page = operations(kPast);
    const HistoryOutcome history = page->history(id);
    EXPECT_TRUE(history.outcome.isDone());
    EXPECT_EQ(history.intent, stored(id));
    // Stops the test here on a wrong size, because the lines below index into the list.
    ASSERT_EQ(history.actions.size(), 2u);
    EXPECT_EQ(history.actions[0].action, URLIntentActions::opened);
    EXPECT_EQ(history.actions[0].browserName, QStringLiteral("Firefox"));
    EXPECT_EQ(history.actions[1].action, URLIntentActions::dismissed);
}

TEST_F(LinkOperationsTest, ApplyRulesStoresTheChangesAndHandsOnWhatIsLeftToDo) {
    // The first rule fits both links, the second just the one whose domain contains "window", and
    // the third has another trigger, so a manual run must pass it by.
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
    // Waiting ended at the first item. This turn lets a second one, wrongly sent for the quiet
    // link, arrive before the count is checked.
    test::drainEvents();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].intent, stored(loud));
    // Starts from the defaults and sets showWindow alone. The label change is in the store already
    // and must not be handed on as work still to do.
    RuleResultsForUrlIntent left;
    left.showWindow = true;
    EXPECT_EQ(published[0].results, left);
}

// Runs both rules on a copy: the result shows the label "x" and the dismissal together, while the
// stored link keeps its status and labels and gains no history entry.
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
    // The simulated link does not count as a stored record, although it was made from one.
    EXPECT_FALSE(simulation.result->simulatedIntent.isStored());
    // Tells what a real run would do. That nothing was saved is checked against the store in the
    // next lines.
    EXPECT_TRUE(simulation.result->results.saveChanges);
    EXPECT_EQ(stored(id), before);
    EXPECT_TRUE(intent_store::actionsOf(db(), id).empty());
    test::drainEvents();
    EXPECT_TRUE(published.empty());
}

TEST_F(LinkOperationsTest, ApplyRulesToAllRunsInChunksWithProgress) {
    setRules({"when rules are manually run\nthen add label \"ruled\""});
    // 250 links make three chunks: 100, 100 and 50.
    const std::vector<std::int64_t> ids = addPending(250);
    // One link leaves the page before its chunk runs; it is passed over.
    db().write([&]() {
        // Index 180 falls in the second chunk (100 to 199). Dismissed, the link is no longer one
        // that the pending page lists.
        URLIntent left = stored(ids[180]);
        left.dismiss();
        intent_store::put(db(), left);
    });
    auto page = operations(kPending);
    std::vector<std::pair<int, int>> progress;
    std::optional<OperationOutcome> outcome;
    // The callbacks hold references to the locals above, which therefore have to outlive the run.
    auto run = page->applyRulesToAll(
        ids, [&](int handled, int total) { progress.emplace_back(handled, total); },
        [&](const OperationOutcome& o) { outcome = o; });
    EXPECT_TRUE(progress.empty());  // nothing runs before the event loop turns
    EXPECT_FALSE(run->finished());
    ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }));
    // Progress counts links handled, not links changed: the skipped one is included, so it ends at
    // 250 although rules were applied to 249.
    EXPECT_THAT(progress,
                ElementsAre(std::pair(100, 250), std::pair(200, 250), std::pair(250, 250)));
    EXPECT_EQ(outcome->kind, Kind::done);
    EXPECT_EQ(outcome->message,
              QStringLiteral("Applied rules to 249 links; 1 were no longer in this list"));
    EXPECT_TRUE(run->finished());
    for (std::int64_t id : ids) {
        // True for a link exactly when it has the new label and is not the dismissed one, or lacks
        // it and is.
        EXPECT_EQ(stored(id).labels->contains(QStringLiteral("ruled")), id != ids[180]);
    }
}

// Ends a run early in three ways, each after one chunk. The 100 links of that chunk keep their
// label every time, since a chunk is kept once done, and the other 150 stay as they were.
TEST_F(LinkOperationsTest, ApplyRulesToAllStopsWhenCancelledFailingOrClosed) {
    setRules({"when rules are manually run\nthen add label \"ruled\""});
    // Adds up how often the label occurs. The lists can be read without a check because add()
    // gives its links a labels value.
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
        // Declared before the call because the progress callback uses it. The callback first runs
        // from the event loop, when the handle has been assigned.
        std::shared_ptr<LinkOperations::Run> run;
        run = page->applyRulesToAll(
            ids, [&](int, int) { run->cancel(); }, [&](const OperationOutcome& o) { outcome = o; });
        ASSERT_TRUE(test::processEventsUntil([&] { return outcome.has_value(); }));
        // A cancelled run still counts as done; the message alone tells how far it got.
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
        // Destroying the page ends the run. The turn of the event loop that follows would run a
        // leftover chunk, which would show in the count.
        page.reset();
        test::drainEvents();
        EXPECT_EQ(chunks, 1);
        // A closed page gets no final callback, unlike a cancelled run, which reports its outcome.
        EXPECT_FALSE(done);
        EXPECT_EQ(ruled(ids), 100);
    }
    {
        // Has to come last: the trigger stays in the database and would refuse the updates of a
        // scenario placed after it.
        SCOPED_TRACE("the store fails in the second chunk");
        const std::vector<std::int64_t> ids = addPending(250);
        auto page = operations(kPending);
        std::optional<OperationOutcome> outcome;
        page->applyRulesToAll(
            ids,
            [&](int, int) {
                // Progress is reported between chunks, so the first chunk is through when the
                // trigger appears and the second meets it on its first update. RAISE(ABORT) makes
                // that statement fail with the given text.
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
    // Created after the link is added and the page is built, so the update made by setNotes is
    // what it refuses.
    db().exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON URLIntent "
        "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    // Captures the call alone. The store's error must come back as a failed outcome instead of an
    // exception, and also be written to the console.
    testing::internal::CaptureStderr();
    const OperationOutcome outcome = page->setNotes(id, QStringLiteral("new"));
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_THAT(outcome.message.toStdString(), HasSubstr("the disk is full"));
    EXPECT_THAT(console, HasSubstr("the disk is full"));
    EXPECT_EQ(stored(id).notes, QStringLiteral("old notes"));
}

}  // namespace
}  // namespace fw
