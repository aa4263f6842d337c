/*
 * Checks the list model that shows stored links by status: order, paging, the texts of each row
 * and the signals a view receives. The tests write to a database in a temporary folder, through
 * intent_store or plain SQL, and the model picks up changes through the event loop, so they pump
 * events before comparing. ModelEvents records the signals as short texts, which shows whether a
 * change came as a row change or a reset. Two clocks are replaced where time matters: ScopedClock
 * for the time of day, FakeEventClock for the timers.
 */
#include "models/link_list_model.h"
#include "intents/url_intent.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/fake_event_clock.h"
#include "support/qt_print.h"
#include "support/test_env.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fw {
namespace {

using Status = URLIntentStatus;

// The statuses of the list most tests use. Pending and scheduled are left out, so changing a link
// to or from one of those moves it out of or into the list.
const std::vector<Status> kPast = {Status::seen, Status::dismissed};

URLIntentAction entry(URLIntentActions kind, std::optional<QString> browser = {},
                      std::optional<QString> profile = {}) {
    URLIntentAction action;
    action.action = kind;
    action.browserName = std::move(browser);
    action.browserProfileName = std::move(profile);
    return action;
}

// What a view hears from the model, in order, as short texts ("insert 0-0", "change 3-3").
class ModelEvents {
public:
    // Has to be made after the model whose changes are to be recorded, since rows already loaded
    // are not reported again. The connections hang on m_context, so they end with the recorder and
    // no signal reaches it afterwards.
    explicit ModelEvents(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) {
                             m_events << QStringLiteral("insert %1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) {
                             m_events << QStringLiteral("remove %1-%2").arg(first).arg(last);
                         });
        // Keeps the rows only; tests that care about the changed roles add a QSignalSpy.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             m_events
                                 << QStringLiteral("change %1-%2").arg(from.row()).arg(to.row());
                         });
        // Resets and layout changes are recorded so that a test comparing the exact list of events
        // fails when the model falls back to one of them.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context,
                         [this]() { m_events << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context,
                         [this]() { m_events << QStringLiteral("layout"); });
    }

    // The events of the next refresh, once the store's change has reached the model. Posted
    // events are drained afterwards so that a second, unexpected refresh would show too.
    QStringList next() {
        test::processEventsUntil([this]() { return !m_events.isEmpty(); });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Hands over the events and empties the list, so each call reports only what came since
        // the one before.
        return std::exchange(m_events, {});
    }

    // Events that arrived with nothing waited for.
    QStringList drained() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return std::exchange(m_events, {});
    }

private:
    QObject m_context;
    QStringList m_events;
};

class LinkListModelTest : public ::testing::Test {
protected:
    // The returned copy stands for the stored record: changing it and storing it again updates
    // that link and adds no second one.
    URLIntent add(const QString& url, Status status, Micros created) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status;
        intent_store::store(db, intent);
        return intent;
    }

    static QStringList urls(const QAbstractItemModel& model) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.index(row, 0).data(LinkUrlRole).toString();
        }
        return texts;
    }

    // The texts show local time, so the zone is fixed to make them the same on every machine.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    QTemporaryDir dir;
    // Declared after the folder and so destroyed before it: the database is closed by the time its
    // file is removed.
    Database db{dir.path() + QStringLiteral("/f.sqlite")};
};

TEST_F(LinkListModelTest, HundredThousandLinksCountAndFirstPage) {
    constexpr int kLinks = 100'000;
    // Every tenth link is pending and not part of the past list. Links 99998 (seen) and 99999
    // (dismissed) share their creation time: the newer id comes first, whatever its status.
    db.write([&]() {
        // One prepared statement, bound anew for each link, fills the table directly instead of
        // building an intent for every row. The table starts empty, so ids follow the loop: link i
        // has id i, which the idAt() checks below rely on.
        Statement insert =
            db.prepare("INSERT INTO URLIntent (created, status, url) VALUES (?1, ?2, ?3)");
        for (int i = 1; i <= kLinks; ++i) {
            // Seconds rise with i, except that 99,998 is moved up to 99,999 and ties with the link
            // after it. 99,999 is divisible by 3 and so dismissed, 99,998 is seen: the tie runs
            // across two statuses.
            const Micros created = (i == kLinks - 2 ? i + 1 : i) * kMicrosPerSecond;
            const Status status =
                i % 10 == 0 ? Status::pending : (i % 3 == 0 ? Status::dismissed : Status::seen);
            insert.bind(1, created)
                .bind(2, static_cast<int>(status))
                .bind(3, QStringLiteral("https://example.org/%1").arg(i))
                .run();
        }
    });

    LinkListModel model(db, kPast, LinkListModel::Order::newestCreatedFirst);
    // Stays attached to the model and checks its consistency whenever it signals a change; in
    // Fatal mode a violation ends the test program instead of printing a warning.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), kLinks - kLinks / 10);

    // Newest first, pending links left out.
    QStringList expected;
    // Walks down from 100,000 and skips the multiples of ten, which are pending, until one page is
    // full.
    for (int i = kLinks; expected.size() < LinkListModel::kPageSize; --i) {
        if (i % 10 != 0) {
            expected << QStringLiteral("https://example.org/%1").arg(i);
        }
    }
    QStringList firstPage;
    for (int row = 0; row < LinkListModel::kPageSize; ++row) {
        firstPage << model.index(row).data(LinkUrlRole).toString();
    }
    EXPECT_EQ(firstPage, expected);
    EXPECT_EQ(model.index(0).data(LinkStatusRole).toInt(), static_cast<int>(Status::dismissed));
    EXPECT_EQ(model.index(1).data(LinkStatusRole).toInt(), static_cast<int>(Status::seen));

    // The last row, in a page of its own.
    EXPECT_EQ(model.index(model.rowCount() - 1).data(LinkUrlRole).toString(),
              QStringLiteral("https://example.org/1"));
    EXPECT_EQ(model.idAt(model.rowCount() - 1), 1);

    // One status alone, as the pending list reads it: newest first as well.
    LinkListModel pending(db, {Status::pending}, LinkListModel::Order::newestCreatedFirst);
    // 10,000 links with the ids 100,000, 99,990 and so on down to 10.
    ASSERT_EQ(pending.rowCount(), kLinks / 10);
    EXPECT_EQ(pending.idAt(0), kLinks);
    EXPECT_EQ(pending.idAt(1), kLinks - 10);
    EXPECT_EQ(pending.idAt(pending.rowCount() - 1), 10);

    // A page's first screen, and the rest once it is on show: the first rows are those of the
    // whole list, and the rest arrives as one insertion at the end. The view may say how many
    // rows its screen shows.
    for (const std::vector<Status>& statuses : {kPast, std::vector<Status>{Status::pending}}) {
        for (const int screenRows : {LinkListModel::kFirstScreenRows, 7}) {
            SCOPED_TRACE(screenRows);
            LinkListModel whole(db, statuses, LinkListModel::Order::newestCreatedFirst);
            // Reads only enough ids for the screen; until readAllIds() is called, rowCount() gives
            // that number and not the size of the list.
            LinkListModel first(db, statuses, LinkListModel::Order::newestCreatedFirst, nullptr,
                                EventClock::system(), LinkListModel::Start::firstScreen,
                                screenRows);
            QAbstractItemModelTester firstTester(
                &first, QAbstractItemModelTester::FailureReportingMode::Fatal);
            ASSERT_EQ(first.rowCount(), screenRows);
            EXPECT_TRUE(first.holdsFirstRowsOnly());
            for (int row = 0; row < first.rowCount(); ++row) {
                ASSERT_EQ(first.idAt(row), whole.idAt(row)) << row;
            }
            ModelEvents events(first);
            // For the 90,000 past links and a screen of 7 rows, the one event is "insert 7-89999";
            // for the 10,000 pending ones it is "insert 7-9999". Rows already on show must not
            // move or be reported again.
            first.readAllIds();
            EXPECT_EQ(
                events.drained(),
                QStringList{
                    QStringLiteral("insert %1-%2").arg(screenRows).arg(whole.rowCount() - 1)});
            EXPECT_FALSE(first.holdsFirstRowsOnly());
            ASSERT_EQ(first.rowCount(), whole.rowCount());
            for (int row = 0; row < whole.rowCount(); ++row) {
                ASSERT_EQ(first.idAt(row), whole.idAt(row)) << row;
            }
        }
    }
    // The snoozed list's order, limited the same way.
    const std::vector<std::int64_t> byRecord =
        intent_store::idsByStatus(db, {Status::seen}, intent_store::IdOrder::recordOrder);
    EXPECT_EQ(intent_store::idsByStatus(db, {Status::seen}, intent_store::IdOrder::recordOrder, 3),
              std::vector<std::int64_t>(byRecord.begin(), byRecord.begin() + 3));
}

TEST_F(LinkListModelTest, AFirstScreenOfAShortListIsTheWholeList) {
    add(QStringLiteral("https://a"), Status::pending, 1000);
    // One link is fewer than a first screen holds, so nothing is left to read and readAllIds() is
    // not needed for the model to be complete.
    LinkListModel model(db, {Status::pending}, LinkListModel::Order::newestCreatedFirst, nullptr,
                        EventClock::system(), LinkListModel::Start::firstScreen);
    EXPECT_EQ(urls(model), QStringList{"https://a"});
    EXPECT_FALSE(model.holdsFirstRowsOnly());
}

TEST_F(LinkListModelTest, StoreChangesArriveAsRowChangesNotResets) {
    add(QStringLiteral("https://a"), Status::seen, 1000);
    URLIntent b = add(QStringLiteral("https://b"), Status::dismissed, 2000);
    URLIntent c = add(QStringLiteral("https://c"), Status::pending, 3000);
    add(QStringLiteral("https://d"), Status::seen, 4000);

    LinkListModel model(db, kPast, LinkListModel::Order::newestCreatedFirst);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Created after the model has loaded, so the first event recorded belongs to the first change
    // below.
    ModelEvents events(model);
    ASSERT_EQ(urls(model), (QStringList{"https://d", "https://b", "https://a"}));
    // Follows b through the insertions and removals, as a view's selection does. A reset would
    // make it invalid, and the row checks after each step would fail.
    const QPersistentModelIndex selected = model.index(1);  // b

    // A new link on top.
    add(QStringLiteral("https://e"), Status::seen, 5000);
    EXPECT_EQ(events.next(), QStringList{"insert 0-0"});
    EXPECT_EQ(urls(model), (QStringList{"https://e", "https://d", "https://b", "https://a"}));
    EXPECT_EQ(selected.row(), 2);

    // A pending link opened joins the list at its place by creation time.
    c.status = Status::seen;
    // Created at 3000, c belongs between d at 4000 and b at 2000, which is row 2 now that e is on
    // top.
    intent_store::store(db, c);
    EXPECT_EQ(events.next(), QStringList{"insert 2-2"});
    EXPECT_EQ(urls(model),
              (QStringList{"https://e", "https://d", "https://c", "https://b", "https://a"}));
    EXPECT_EQ(selected.row(), 3);

    // A shown link changed in place.
    b.title = QStringLiteral("Bee");
    intent_store::store(db, b);
    EXPECT_EQ(events.next(), QStringList{"change 3-3"});
    EXPECT_EQ(selected.data(LinkTitleRole).toString(), QStringLiteral("Bee"));
    EXPECT_EQ(model.intentAt(3), b);
    // Five links fill the rows 0 to 4; a row past the end gives nothing instead of failing.
    EXPECT_EQ(model.intentAt(5), std::nullopt);

    // A link restored to pending leaves.
    c.status = Status::pending;
    // Stored with the same id but a status outside kPast, so the model has to drop the row it was
    // showing.
    intent_store::store(db, c);
    EXPECT_EQ(events.next(), QStringList{"remove 2-2"});
    EXPECT_EQ(urls(model), (QStringList{"https://e", "https://d", "https://b", "https://a"}));
    EXPECT_EQ(selected.row(), 2);

    // A change outside the list (and a write that changes nothing) leaves the rows alone.
    c.notes = QStringLiteral("later");
    // c is pending again, so its new notes concern no row here, and b is stored exactly as it
    // already is.
    intent_store::store(db, c);
    intent_store::store(db, b);
    EXPECT_EQ(events.drained(), QStringList{});
}

TEST_F(LinkListModelTest, AnOpeningRecordedLaterChangesTheStatusLine) {
    test::ScopedClock clock(test::localTime("2024-05-01 09:30:00"));
    URLIntent intent(QStringLiteral("https://a"));
    intent.markSeen();
    // Stores the link along with the action: it was not stored before, yet the model finds it.
    intent_store::recordAction(
        db, intent,
        entry(URLIntentActions::opened, QStringLiteral("Chromium"), QStringLiteral("Work")));

    LinkListModel model(db, kPast, LinkListModel::Order::newestCreatedFirst);
    ModelEvents events(model);
    EXPECT_EQ(model.index(0).data(LinkStatusTextRole).toString(),
              QStringLiteral("Opened on: 2024-05-01 09:30:00.000 using Work Chromium"));

    clock.set(test::localTime("2024-05-01 10:00:00"));
    // Uses the clock set just above. The link stays seen and keeps its row, so the new time and
    // the new browser have to arrive together as a single change of row 0.
    intent.markSeen();
    intent_store::recordAction(db, intent,
                               entry(URLIntentActions::opened, QStringLiteral("Firefox")));
    EXPECT_EQ(events.next(), QStringList{"change 0-0"});
    EXPECT_EQ(model.index(0).data(LinkStatusTextRole).toString(),
              QStringLiteral("Opened on: 2024-05-01 10:00:00.000 using Firefox"));
}

TEST_F(LinkListModelTest, CardLines) {
    test::ScopedClock clock(test::localTime("2024-05-01 09:30:00"));
    // Half an hour before the replaced clock, so a text that took the current time instead of the
    // stored one would show 09:30.
    const Micros at = test::localTime("2024-05-01 09:00:00");
    struct Case {
        const char* name;
        Status status;
        std::vector<URLIntentAction> actions;  // recorded in this order
        std::optional<Micros> snoozedUntil;
        const char* statusText;
    };
    // The date of an opened link comes from the link itself, the browser from its newest opening,
    // so a missing opening leaves the line ending in "using ". The countdown is measured from
    // 09:30:00: 09:27:00 is 3 minutes past and gives -3min, and 11:35:30 the next day is 1 day, 2
    // hours, 5 minutes and 30 seconds away, with the seconds dropped.
    const Case cases[] = {
        {"opened without a profile",
         Status::seen,
         {entry(URLIntentActions::opened, QStringLiteral("Firefox"))},
         {},
         "Opened on: 2024-05-01 09:00:00.000 using Firefox"},
        {"opened with an empty profile name",
         Status::seen,
         {entry(URLIntentActions::opened, QStringLiteral("Firefox"), QStringLiteral(""))},
         {},
         "Opened on: 2024-05-01 09:00:00.000 using Firefox"},
        {"seen without any opening",
         Status::seen,
         {},
         {},
         "Opened on: 2024-05-01 09:00:00.000 using "},
        {"opening without a browser name",
         Status::seen,
         {entry(URLIntentActions::opened, std::nullopt, QStringLiteral("Work"))},
         {},
         "Opened on: 2024-05-01 09:00:00.000 using "},
        {"newest opening counts, not a later entry of another kind",
         Status::seen,
         {entry(URLIntentActions::opened, QStringLiteral("Firefox")),
          entry(URLIntentActions::restored)},
         {},
         "Opened on: 2024-05-01 09:00:00.000 using Firefox"},
        {"dismissed", Status::dismissed, {}, {}, "Dismissed on: 2024-05-01 09:00:00.000"},
        {"snoozed, time passed",
         Status::scheduled,
         {},
         test::localTime("2024-05-01 09:27:00"),
         "Snoozed until: 2024-05-01 09:27:00.000 (in -3min)"},
        {"snoozed for a day",
         Status::scheduled,
         {},
         test::localTime("2024-05-02 11:35:30"),
         "Snoozed until: 2024-05-02 11:35:30.000 (in 1d, 2h, 5min)"},
        {"snoozed without a time", Status::scheduled, {}, {}, "Snoozed until:  (in 0min)"},
        {"pending", Status::pending, {}, {}, ""},
    };
    for (const Case& c : cases) {
        // A database of its own for each case, so that row 0 is that case's link and no action of
        // an earlier case is found.
        QTemporaryDir caseDir;
        Database caseDb(caseDir.path() + QStringLiteral("/f.sqlite"));
        // The address holds an ampersand and angle brackets, and the title below has tags: the
        // accessible texts must give both back as they are, without escaping or stripping.
        URLIntent intent(QStringLiteral("https://example.org/a?b=1&c=<2>"));
        intent.created = at;
        intent.lastOpened = at;
        intent.lastDismissed = at;
        intent.snoozedUntil = c.snoozedUntil;
        intent.status = c.status;
        intent.labels = QStringList{"read", "work"};
        intent.title = QStringLiteral("A <b>title</b>");
        intent_store::store(caseDb, intent);
        // Recorded after the link and one by one, because their order decides which opening counts
        // as the newest.
        for (const URLIntentAction& action : c.actions) {
            intent_store::recordAction(caseDb, intent, action);
        }
        LinkListModel model(caseDb, {c.status}, LinkListModel::Order::recordOrder);
        ASSERT_EQ(model.rowCount(), 1) << c.name;
        const QModelIndex row = model.index(0);
        EXPECT_EQ(row.data(LinkStatusTextRole).toString(), QString::fromUtf8(c.statusText))
            << c.name;
        EXPECT_EQ(row.data(LinkAddedTextRole).toString(),
                  QStringLiteral("Added date: 2024-05-01 09:00:00.000"));
        EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), intent.url);
        // One line for each part, in a fixed order: added date, labels, status, title. A part
        // without text, such as the status of a pending link, leaves no empty line behind.
        QStringList description{QStringLiteral("Added date: 2024-05-01 09:00:00.000"),
                                QStringLiteral("read, work")};
        if (*c.statusText) {
            description << QString::fromUtf8(c.statusText);
        }
        description << QStringLiteral("A <b>title</b>");
        EXPECT_EQ(row.data(Qt::AccessibleDescriptionRole).toString(), description.join(u'\n'))
            << c.name;
    }
}

// The creation times 3000, 1000 and 2000 are in neither rising nor falling order, so sorting by
// time in either direction would give another result than the order of storing.
TEST_F(LinkListModelTest, SnoozedListKeepsRecordOrder) {
    add(QStringLiteral("https://first"), Status::scheduled, 3000);
    add(QStringLiteral("https://second"), Status::scheduled, 1000);
    add(QStringLiteral("https://third"), Status::scheduled, 2000);
    add(QStringLiteral("https://other"), Status::pending, 4000);
    LinkListModel model(db, {Status::scheduled}, LinkListModel::Order::recordOrder);
    EXPECT_EQ(urls(model), (QStringList{"https://first", "https://second", "https://third"}));
}

TEST_F(LinkListModelTest, SelectedBrowserLineFollowsTheBrowserList) {
    const Micros at = test::localTime("2024-05-01 09:00:00");
    struct Case {
        std::optional<QString> browser;
        std::optional<QString> profile;
        const char* line;  // once the list is known
    };
    // Newest first, as the rows show them.
    const Case cases[] = {
        {QStringLiteral("Fake"), QStringLiteral("Work"), "Selected browser: Fake; Profile Work"},
        {QStringLiteral("Fake"), QStringLiteral("Gone"), "Selected browser: Fake"},
        {std::nullopt, std::nullopt, ""},
        {QStringLiteral("Other"), std::nullopt, ""},
        {QStringLiteral("Fake"), std::nullopt, "Selected browser: Fake"},
    };
    Micros created = at;
    for (const Case& c : cases) {
        URLIntent intent(QStringLiteral("https://example.org/%1").arg(created));
        intent.created = created;
        // Each case is one second older than the one before, so in a newest-first list the row
        // number equals the index into cases.
        created -= kMicrosPerSecond;
        intent.status = Status::dismissed;
        intent.lastDismissed = at;
        intent.selectBrowserName = c.browser;
        intent.selectBrowserProfileName = c.profile;
        intent_store::store(db, intent);
    }
    LinkListModel model(db, kPast, LinkListModel::Order::newestCreatedFirst);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelEvents events(model);
    // Until a browser list is set, no row claims a browser, not even those whose link names one.
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.index(row).data(LinkSelectedBrowserTextRole).toString(), QString());
    }

    // The list knows one browser with one profile. "Gone" is no profile of it, so that row shows
    // the browser alone, and "Other" is no known browser, so its line stays empty.
    Browser fake;
    fake.name = QStringLiteral("Fake");
    BrowserProfile work;
    work.name = QStringLiteral("Work");
    fake.addProfile(work);
    // Added beside the event recorder because that one does not keep the roles.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Rows 0, 1, 3 and 4 name a browser and are reported as two ranges around row 2, which names
    // none. Row 3 is told as well, although its line for "Other" stays empty.
    model.setBrowsers({fake});
    // The rows that name a browser are told, with the roles that read differently now.
    EXPECT_EQ(events.drained(), (QStringList{"change 0-1", "change 3-4"}));
    ASSERT_FALSE(changed.isEmpty());
    // The third argument of dataChanged holds the roles. The accessible description is among them
    // because it contains the browser line.
    EXPECT_EQ(changed.first().at(2).value<QList<int>>(),
              (QList<int>{LinkSelectedBrowserTextRole, LinkSelectedBrowserIconRole,
                          LinkSelectedProfileNameRole, LinkSelectedProfileAvatarRole,
                          Qt::AccessibleDescriptionRole}));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.index(row).data(LinkSelectedBrowserTextRole).toString(),
                  QString::fromUtf8(cases[row].line))
            << row;
    }
    EXPECT_EQ(model.index(0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Added date: 2024-05-01 09:00:00.000\n"
                             "Dismissed on: 2024-05-01 09:00:00.000\n"
                             "Selected browser: Fake; Profile Work"));

    // A list without the browser takes the line away again.
    model.setBrowsers({});
    EXPECT_EQ(events.drained(), (QStringList{"change 0-1", "change 3-4"}));
    EXPECT_EQ(model.index(0).data(LinkSelectedBrowserTextRole).toString(), QString());
}

TEST_F(LinkListModelTest, SnoozedRowsCountDownEveryMinute) {
    // Starts 20 seconds into a minute, so the next turn of the minute is 40 seconds away and not
    // 60.
    test::ScopedClock clock(test::localTime("2024-05-01 09:30:20"));
    test::FakeEventClock events;
    for (const char* until : {"2024-05-01 09:35:00", "2024-05-01 10:30:00"}) {
        URLIntent intent(QString::fromUtf8(until));
        intent.snoozeTime(test::localTime(until));
        intent_store::store(db, intent);
    }
    LinkListModel model(db, {Status::scheduled}, LinkListModel::Order::recordOrder, nullptr,
                        events);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Cuts the text down to its countdown, the part that changes with the clock.
    auto inTexts = [&]() {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString status = model.index(row).data(LinkStatusTextRole).toString();
            texts << status.mid(status.indexOf(QStringLiteral(" (in ")));
        }
        return texts;
    };
    // 09:35:00 is 4 minutes 40 seconds away and 10:30:00 is 59 minutes 40 seconds away; both are
    // rounded down.
    EXPECT_EQ(inTexts(), (QStringList{" (in 4min)", " (in 59min)"}));
    // One timer serves all snoozed rows, however many there are.
    EXPECT_EQ(events.waiting(), 1u);

    // At the turn of the minute, not a minute after the rows were read.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The time of day and the timers are separate clocks and have to move together. The time is
    // set first because a timer that fires during advance() leads to texts computed from it.
    clock.set(test::localTime("2024-05-01 09:30:59"));
    events.advance(std::chrono::seconds(39));
    EXPECT_TRUE(changed.isEmpty());
    clock.set(test::localTime("2024-05-01 09:31:00"));
    events.advance(std::chrono::seconds(1));
    // One signal spans both rows instead of one signal for each.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed[0].at(1).toModelIndex().row(), 1);
    EXPECT_EQ(changed[0].at(2).value<QList<int>>(),
              (QList<int>{LinkStatusTextRole, Qt::AccessibleDescriptionRole}));
    // At 09:31:00 exactly 4 and 59 minutes are left, so the texts read as before; the signal comes
    // at the turn of the minute whether or not they differ.
    EXPECT_EQ(inTexts(), (QStringList{" (in 4min)", " (in 59min)"}));
    clock.set(test::localTime("2024-05-01 09:32:00"));
    events.advance(std::chrono::seconds(60));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(inTexts(), (QStringList{" (in 3min)", " (in 58min)"}));

    // Once no snoozed row is left, the minutes stop.
    db.write([&]() { db.exec("UPDATE URLIntent SET status = 0"); });
    ASSERT_TRUE(test::processEventsUntil([&] { return model.rowCount() == 0; }));
    // Lets a timer that was still waiting run out: with no snoozed row left it must not be started
    // again.
    events.advance(std::chrono::seconds(60));
    EXPECT_EQ(events.waiting(), 0u);
}

TEST_F(LinkListModelTest, ListsWithoutSnoozedRowsKeepNoMinuteTimer) {
    test::FakeEventClock events;
    add(QStringLiteral("https://a"), Status::seen, 1000);
    LinkListModel model(db, kPast, LinkListModel::Order::newestCreatedFirst, nullptr, events);
    // Reads a status text first, since showing a fixed date must not start the minute timer. 11 is
    // the length of "Opened on: ".
    EXPECT_EQ(model.index(0).data(LinkStatusTextRole).toString().left(11),
              QStringLiteral("Opened on: "));
    EXPECT_EQ(events.waiting(), 0u);
}

}  // namespace
}  // namespace fw
