/*
 * Checks what snoozing a pending link, and cancelling a snooze by hand, leave behind in the store.
 * Each test stores a link, opens a page of operations that lists the link's status, runs one
 * operation and reads back both the link and its recorded actions. The two have to agree: the wake
 * time stands on the link and in its history entry, and cancelling clears it from the link and
 * leaves none on the new entry.
 */
#include "unit/link_operations_fixture.h"

namespace fw {
namespace {

using test::kPending;
using test::kSnoozed;
using test::LinkOperationsTest;
using Kind = OperationOutcome::Kind;
using Status = URLIntentStatus;

TEST_F(LinkOperationsTest, SnoozingRecordsTheChosenTimeAndOption) {
    // The entry's created time is compared with this reading for equality, so the clock must not
    // advance between here and the snooze.
    const Micros now = Clock::now();
    const std::vector<SnoozeTime> choices = {
        {QStringLiteral("In 1 hour"), now + kMicrosPerHour},
        {QStringLiteral("custom"), test::localTime("2024-06-01 18:45")},
        // A named time already past is still stored as chosen; the next tick wakes the link.
        {QStringLiteral("9am Today"), test::localTime("2024-05-01 09:00")},
    };
    for (const SnoozeTime& choice : choices) {
        SCOPED_TRACE(choice.label.toStdString());
        // A fresh link for each choice keeps its history at exactly one entry.
        const std::int64_t id = add(Status::pending);
        auto page = operations(kPending);

        const OperationOutcome outcome = page->snooze(id, choice);
        EXPECT_EQ(outcome.kind, Kind::done);
        EXPECT_TRUE(outcome.message.isEmpty());
        EXPECT_EQ(stored(id).status, Status::scheduled);
        EXPECT_EQ(stored(id).snoozedUntil, choice.time);
        const std::vector<URLIntentAction> actions = intent_store::actionsOf(db(), id);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].action, URLIntentActions::scheduled);
        EXPECT_EQ(actions[0].snoozedUntil, choice.time);
        EXPECT_EQ(actions[0].snoozeOption, choice.label);
        EXPECT_EQ(actions[0].created, now);
        EXPECT_EQ(actions[0].browserName, std::nullopt);
    }
}

TEST_F(LinkOperationsTest, CancellingASnoozeRunsNoRules) {
    // Rules for every trigger, each of which would change the link if it ran.
    setRules({"when url is unsnoozed\nthen dismiss", "when rules are manually run\nthen dismiss",
              "when url is added\nthen add label \"added\" and show window"});
    const std::int64_t id = add(Status::scheduled);
    auto page = operations(kSnoozed);

    EXPECT_EQ(page->cancelSnooze(id).kind, Kind::done);
    const URLIntent after = stored(id);
    EXPECT_EQ(after.status, Status::pending);
    EXPECT_EQ(after.snoozedUntil, std::nullopt);
    EXPECT_EQ(after.labels, QStringList{QStringLiteral("old")});
    const std::vector<URLIntentAction> actions = intent_store::actionsOf(db(), id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::restored);
    EXPECT_EQ(actions[0].snoozedUntil, std::nullopt);
    // Work for the program is delivered through the event loop, so an empty list proves nothing
    // until the queued events have run.
    test::drainEvents();
    EXPECT_TRUE(published.empty());
}

}  // namespace
}  // namespace fw
