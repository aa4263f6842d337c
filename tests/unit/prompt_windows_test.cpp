// The main instance's side of the "Open Link" windows, with real child processes standing in
// for the windows and a real store.

#include "app/prompt_windows.h"
#include "app/prompt_input.h"
#include "intents/url_intent_store.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace fw {
namespace {

// Runs PromptWindows against a shell script that takes the place of the window program, with a
// real store behind it. The script leaves its process id, arguments and input as files in the
// services folder, and the helpers run the event loop until those files show what a test needs.
// Choices do not come from the script: the tests build them with result() and pass them to
// onWindowMessage, then read the stored record back. Window ids count from 1 in the order of
// successful opens, and the tests rely on that. PromptInput, the window's end of the input, is
// tested by itself over a pipe.
class PromptWindowsTest : public ::testing::Test {
protected:
    PromptWindowsTest() {
        // Writes its arguments where the test reads them, and what it is told on its input,
        // then waits to be ended, as a window waits for its user. Where a file says so, window n
        // ignores SIGTERM ("stubborn-n"; an ignored signal stays so across exec) or notes it and
        // ends ("polite-n": "asked-n").
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // "$2" is the window id, as the marker word is "$1". The order matters: traps are set and
        // the pid is written before args-n appears, so once that file exists the window can be
        // signalled and its pid read. The input is copied to descriptor 3 because a shell without
        // job control gives a background command an empty standard input. The polite branch waits
        // in the shell, as a trap runs at once during wait but only after a foreground sleep has
        // ended. The final exec keeps the recorded pid valid.
        script.write(QStringLiteral("#!/bin/sh\ncd '%1'\n"
                                    "[ -e stubborn-\"$2\" ] && trap '' TERM\n"
                                    "echo $$ > pid-\"$2\"\n"
                                    "if [ -e polite-\"$2\" ]; then\n"
                                    "  trap 'touch asked-\"$2\"; kill $!; exit 0' TERM\n"
                                    "  sleep 60 & printf '%s\\n' \"$@\" > args-\"$2\"; wait; exit\n"
                                    "fi\n"
                                    "exec 3<&0\ncat <&3 > input-\"$2\" &\n"
                                    "printf '%s\\n' \"$@\" > args-\"$2\"\nexec sleep 60\n")
                         .arg(services.folder())
                         .toUtf8());
        // Closing writes out the buffered text; Linux also refuses to run a file that is still
        // open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Reads the program path at each call, so a test can change it for the next instance. The
    // grace of 200 ms keeps closeAll short when a window ignores SIGTERM. The snooze callback
    // looks up snoozeAnswer when it is asked, so the answer may be set after this call, and it
    // replies before it returns.
    std::unique_ptr<PromptWindows> makeWindows(bool enabled = true) {
        PromptWindows::Options options;
        options.program = program;
        options.enabled = enabled;
        options.closeGrace = std::chrono::milliseconds(200);
        auto windows = std::make_unique<PromptWindows>(services.store, options);
        windows->setAskSnoozeTime([this](auto done) { done(snoozeAnswer); });
        return windows;
    }

    // Stores the record first because open() refuses a link that is not stored. Firefox plays the
    // rule's choice, which tests compare with the browser picked in the window.
    URLIntent storedPending(const QString& url) {
        URLIntent intent(url);
        intent.selectBrowserName = QStringLiteral("Firefox");
        intent_store::store(services.db(), intent);
        return intent;
    }

    // The arguments window `id` was started with, once it wrote them.
    QStringList argsOf(int id) {
        const QString file = services.folder() + QStringLiteral("/args-%1").arg(id);
        test::processEventsUntil([&] { return QFile::exists(file); });
        QFile in(file);
        // When the wait ran out there is no file, and the empty list fails the caller's check of
        // the size.
        if (!in.open(QIODevice::ReadOnly)) {
            return {};
        }
        // The script writes one argument per line, so an argument holding a line break would be
        // split here. Skipping empty parts drops the piece after the last line break, and would
        // drop an empty argument too.
        return QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // What window `id` was told on its input, once it holds `expected`.
    QString inputOf(int id, const QString& expected) {
        QFile in(services.folder() + QStringLiteral("/input-%1").arg(id));
        QString text;
        // Each round opens the file again and reads it from the start, as the script may still be
        // appending to it.
        test::processEventsUntil([&] {
            in.close();
            text = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
            return text.contains(expected);
        });
        // After a timeout this is the text seen last, so a caller's comparison shows what did
        // arrive. Callers compare the whole text, which also catches a line too many.
        return text;
    }

    // The process id of window `id`, once it wrote its arguments; 0 when it never did.
    int pidOf(int id) {
        // Called only for its wait: the pid file is written before the arguments, so it is
        // complete by then.
        argsOf(id);
        QFile in(services.folder() + QStringLiteral("/pid-%1").arg(id));
        return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toInt() : 0;
    }

    void kill(int id, int signal) {
        // The check for a positive pid matters, since kill() with 0 would signal the test's own
        // process group. A failed assertion leaves only this helper; the calling test goes on.
        const int pid = pidOf(id);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
    }

    static QJsonObject result(const QString& kind, int windowId, const QString& url,
                              const QJsonObject& more = {}) {
        // The three fixed fields are inserted last, so they win over fields of the same name in
        // `more`.
        QJsonObject args = more;
        args.insert(QStringLiteral("result"), kind);
        args.insert(QStringLiteral("url"), url);
        args.insert(QStringLiteral("windowId"), windowId);
        return {{QStringLiteral("method"), QStringLiteral("promptResult")},
                {QStringLiteral("args"), args}};
    }

    URLIntent reread(const URLIntent& intent) {
        // A record that is gone comes back as a fresh URLIntent, not as an error, so the caller's
        // comparisons have to notice it.
        return intent_store::findById(services.db(), intent.id).value_or(URLIntent());
    }

    // Has to stay above `program`, whose initialiser asks it for the folder: members are
    // initialised in the order of declaration.
    test::TestServices services;
    QString program = services.folder() + QStringLiteral("/prompt-window");
    // Without a value it stands for a cancelled question.
    std::optional<SnoozeTime> snoozeAnswer;
};

TEST_F(PromptWindowsTest, AWindowGetsItsIdAndTheLinkWithTheRulesChoice) {
    auto windows = makeWindows();
    // The single quotes would not survive a shell reading the argument; the link has to arrive
    // unchanged.
    const URLIntent intent = storedPending(QStringLiteral("https://example.org/a?b='c'"));
    ASSERT_TRUE(windows->open(intent));
    const QStringList args = argsOf(1);
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("multi_window"));
    EXPECT_EQ(args[1], QStringLiteral("1"));
    const QJsonObject json = QJsonDocument::fromJson(args[2].toUtf8()).object();
    EXPECT_EQ(json.value(u"url").toString(), intent.url);
    EXPECT_EQ(json.value(u"browserName").toString(), QStringLiteral("Firefox"));
}

TEST_F(PromptWindowsTest, AtMostThreeWindowsAndNoneWhereNoneCanShow) {
    auto windows = makeWindows();
    std::vector<URLIntent> intents;
    for (int i = 1; i <= 4; ++i) {
        intents.push_back(storedPending(QStringLiteral("https://example.org/%1").arg(i)));
    }
    EXPECT_TRUE(windows->open(intents[0]));
    EXPECT_TRUE(windows->open(intents[1]));
    EXPECT_TRUE(windows->open(intents[2]));
    // The fourth open is refused while three windows run, and the refusal leaves the count at
    // three.
    EXPECT_FALSE(windows->open(intents[3]));
    EXPECT_EQ(windows->openCount(), 3);

    // One closes: there is room again.
    QSignalSpy ended(windows.get(), &PromptWindows::windowEnded);
    kill(2, SIGTERM);
    // The helper runs events only before it sends the signal, so the end cannot be reported before
    // this wait begins to listen.
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(windows->open(intents[3]));

    EXPECT_FALSE(makeWindows(false)->open(intents[0]));
    // Only the instance made on the next line gets this path; the one above was built with the
    // working script.
    program = services.folder() + QStringLiteral("/missing");
    EXPECT_FALSE(makeWindows()->open(intents[0]));
    // Never for a link that is not stored: it could be lost with its window.
    EXPECT_FALSE(makeWindows()->open(URLIntent(QStringLiteral("https://example.org/new"))));
}

TEST_F(PromptWindowsTest, WindowsCascadeAndHearOfTheLinksThatFoundNoWindow) {
    auto windows = makeWindows();
    std::vector<URLIntent> intents;
    for (int i = 1; i <= 6; ++i) {
        intents.push_back(storedPending(QStringLiteral("https://example.org/%1").arg(i)));
    }
    // Gives -1 unless the window got all three arguments, so a window that never started is not
    // taken for place 0.
    const auto cascadeOf = [this](int id) {
        const QStringList args = argsOf(id);
        return args.size() == 3
                   ? QJsonDocument::fromJson(args[2].toUtf8()).object().value(u"cascade").toInt()
                   : -1;
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(windows->open(intents[static_cast<std::size_t>(i)]));
        // Ids count from 1 and places from 0, so windows 1, 2 and 3 get places 0, 1 and 2. Reading
        // the place also waits until the window has started.
        EXPECT_EQ(cascadeOf(i + 1), i);
    }
    EXPECT_FALSE(windows->open(intents[3]));
    EXPECT_FALSE(windows->open(intents[4]));
    // Each refused open adds one waiting link.
    EXPECT_EQ(windows->waitingCount(), 2);
    for (int id = 1; id <= 3; ++id) {
        // Each open window hears both steps in order, one JSON line per refusal: first 1, then 2.
        EXPECT_EQ(inputOf(id, QStringLiteral("{\"waiting\":2}\n")),
                  QStringLiteral("{\"waiting\":1}\n{\"waiting\":2}\n"))
            << id;
    }

    // The place of a window that closed is taken again, and the new window hears at once.
    QSignalSpy ended(windows.get(), &PromptWindows::windowEnded);
    kill(2, SIGTERM);
    ASSERT_TRUE(ended.wait(10000));
    // Uses the sixth link because the fourth and fifth are the two that count as waiting. Opening
    // another link leaves that count at 2.
    ASSERT_TRUE(windows->open(intents[5]));
    // The place is reused but the id is not: the new window is number 4 at place 1, which window 2
    // had. A late message from window 2 therefore cannot be taken for one from the new window.
    EXPECT_EQ(cascadeOf(4), 1);
    // Only the current count is sent to a new window, not the steps that led to it.
    EXPECT_EQ(inputOf(4, QStringLiteral("{\"waiting\":2}\n")), QStringLiteral("{\"waiting\":2}\n"));

    // Once no window is open, nobody has been told of the links left: the count starts afresh.
    windows->closeAll();
    EXPECT_EQ(windows->waitingCount(), 0);
}

TEST(PromptInputTest, ReadsTheWaitingCountsFromWholeLinesUntilTheInputEnds) {
    // The reader gets end 0; the test writes to end 1.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::vector<int> heard;
    PromptInput input(pipeFds[0], [&heard](int waiting) { heard.push_back(waiting); });
    const auto send = [&](const QByteArray& bytes) {
        ASSERT_EQ(::write(pipeFds[1], bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    };
    // One whole line and the start of a second in a single write: only the whole line may be
    // reported, and the rest has to be kept for the next read.
    send(promptWaitingMessage(1) + R"({"waiting":)");
    ASSERT_TRUE(test::processEventsUntil([&] { return heard.size() == 1; }));
    // The rest of a line, then lines that are not ours.
    send("3}\nnot json\n{\"waiting\":-1}\n{\"other\":2}\n" + promptWaitingMessage(0));
    // Two more counts are due: 3, from the line completed across both writes, and the closing 0.
    // The text that is not JSON, the negative count and the object without "waiting" add nothing,
    // and do not stop the reading.
    ASSERT_TRUE(test::processEventsUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector<int>{1, 3, 0}));
    ::close(pipeFds[1]);
    // Lets the input meet its end while the read descriptor is still open.
    test::drainEvents();
    ::close(pipeFds[0]);
}

TEST_F(PromptWindowsTest, ChoicesAreStoredOnTheKeptRecordOnce) {
    auto windows = makeWindows();
    const QString openUrl = QStringLiteral("https://docs.example.co.uk/open");
    const QString dismissUrl = QStringLiteral("https://example.org/dismiss");
    const URLIntent toOpen = storedPending(openUrl);
    const URLIntent toDismiss = storedPending(dismissUrl);
    ASSERT_TRUE(windows->open(toOpen));
    ASSERT_TRUE(windows->open(toDismiss));
    // Differs from the rule's Firefox, so the checks below can tell the window's choice from the
    // rule's.
    const QJsonObject browser{{QStringLiteral("browserName"), QStringLiteral("Chromium")},
                              {QStringLiteral("profileName"), QStringLiteral("Work")}};

    // Not this window's link, not an open window: ignored, the window is told so, and the
    // window still counts.
    EXPECT_EQ(windows->onWindowMessage(result(QStringLiteral("open"), 1, dismissUrl, browser)),
              QStringLiteral("window 1 shows another link"));
    EXPECT_EQ(windows->onWindowMessage(result(QStringLiteral("open"), 9, openUrl, browser)),
              QStringLiteral("Forkwise has no Open Link window 9 open"));
    EXPECT_EQ(reread(toOpen).status, URLIntentStatus::pending);
    EXPECT_EQ(reread(toDismiss).status, URLIntentStatus::pending);
    EXPECT_TRUE(intent_store::actionsOf(services.db(), toOpen.id).empty());

    // An empty answer means that the result was taken.
    EXPECT_EQ(windows->onWindowMessage(result(QStringLiteral("open"), 1, openUrl, browser)),
              QString());
    // In one transaction, whose commit the watched lists of this process hear of.
    QSignalSpy commits(&services.db(), &Database::changed);
    // The spy was made after the first result was applied, so it counts the commits of this one
    // alone.
    EXPECT_EQ(windows->onWindowMessage(result(QStringLiteral("dismiss"), 2, dismissUrl)),
              QString());
    // The new status and the action entry arrive together, so a watcher never sees one without the
    // other.
    ASSERT_EQ(commits.size(), 1);
    EXPECT_TRUE(commits[0][0].toStringList().contains(QStringLiteral("URLIntent")));
    // Once: a repeated result finds no window, and says so.
    EXPECT_FALSE(
        windows->onWindowMessage(result(QStringLiteral("open"), 1, openUrl, browser)).isEmpty());

    const URLIntent opened = reread(toOpen);
    EXPECT_EQ(opened.status, URLIntentStatus::seen);
    EXPECT_EQ(opened.selectBrowserName, QStringLiteral("Firefox"));  // the rule's choice stays
    const auto openedActions = intent_store::actionsOf(services.db(), toOpen.id);
    // One entry, although the same result was sent twice.
    ASSERT_EQ(openedActions.size(), 1u);
    EXPECT_EQ(openedActions[0].action, URLIntentActions::opened);
    EXPECT_EQ(openedActions[0].browserName, QStringLiteral("Chromium"));
    EXPECT_EQ(openedActions[0].browserProfileName, QStringLiteral("Work"));

    EXPECT_EQ(reread(toDismiss).status, URLIntentStatus::dismissed);
    const auto dismissedActions = intent_store::actionsOf(services.db(), toDismiss.id);
    ASSERT_EQ(dismissedActions.size(), 1u);
    EXPECT_EQ(dismissedActions[0].action, URLIntentActions::dismissed);
    // Nothing here waits for the processes to end: a window stops counting once its result is
    // taken.
    EXPECT_EQ(windows->openCount(), 0);
    EXPECT_EQ(intent_store::pending(services.db()).size(), 0u);
}

TEST_F(PromptWindowsTest, SnoozeAsksInTheMainWindowAndACancelKeepsTheLinkPending) {
    auto windows = makeWindows();
    const URLIntent first = storedPending(QStringLiteral("https://example.org/1"));
    const URLIntent second = storedPending(QStringLiteral("https://example.org/2"));
    ASSERT_TRUE(windows->open(first));
    ASSERT_TRUE(windows->open(second));
    QSignalSpy shown(windows.get(), &PromptWindows::showWindowRequested);

    snoozeAnswer = std::nullopt;
    // The callback answers before it returns, so the outcome can be checked on the next lines
    // without running events.
    windows->onWindowMessage(result(QStringLiteral("snooze"), 1, first.url));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0][0].toBool());  // with focus
    EXPECT_EQ(reread(first).status, URLIntentStatus::pending);
    EXPECT_TRUE(intent_store::actionsOf(services.db(), first.id).empty());

    // Times are in microseconds: a day is 86,400,000,000, which is beyond 32 bits, hence the LL.
    const Micros tomorrow = Clock::now() + 24LL * 3600 * 1000 * 1000;
    snoozeAnswer = SnoozeTime{QStringLiteral("Tomorrow"), tomorrow};
    windows->onWindowMessage(result(QStringLiteral("snooze"), 2, second.url));
    const URLIntent snoozed = reread(second);
    EXPECT_EQ(snoozed.status, URLIntentStatus::scheduled);
    EXPECT_EQ(snoozed.snoozedUntil, tomorrow);
    const auto actions = intent_store::actionsOf(services.db(), second.id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::scheduled);

    // Opened from the main window while the time was being chosen: it stays opened.
    const URLIntent third = storedPending(QStringLiteral("https://example.org/3"));
    ASSERT_TRUE(windows->open(third));
    // Replaces the callback with one that marks the stored record as seen before it answers with
    // tomorrow's time. A copy of the record taken before the question would then be out of date,
    // and storing it would undo the opening.
    windows->setAskSnoozeTime([&](auto done) {
        URLIntent opened = reread(third);
        opened.markSeen();
        intent_store::store(services.db(), opened);
        done(snoozeAnswer);
    });
    windows->onWindowMessage(result(QStringLiteral("snooze"), 3, third.url));
    // The chosen time is dropped altogether: neither the status nor snoozedUntil changes, and no
    // action is added.
    EXPECT_EQ(reread(third).status, URLIntentStatus::seen);
    EXPECT_EQ(reread(third).snoozedUntil, std::nullopt);
    EXPECT_TRUE(intent_store::actionsOf(services.db(), third.id).empty());
}

TEST_F(PromptWindowsTest, AWindowKilledOrClosedWithoutAChoiceLeavesTheLinkPending) {
    auto windows = makeWindows();
    const URLIntent killed = storedPending(QStringLiteral("https://example.org/killed"));
    const URLIntent closed = storedPending(QStringLiteral("https://example.org/closed"));
    ASSERT_TRUE(windows->open(killed));
    ASSERT_TRUE(windows->open(closed));
    QSignalSpy ended(windows.get(), &PromptWindows::windowEnded);
    // SIGKILL gives the process no chance to react, as in a crash; SIGTERM ends the second one in
    // the ordinary way. Both must have the same effect on the link.
    kill(1, SIGKILL);
    kill(2, SIGTERM);
    // The two may end in either order, and a single wait on the spy would return after the first.
    ASSERT_TRUE(test::processEventsUntil([&] { return ended.size() == 2; }));
    for (const URLIntent& intent : {killed, closed}) {
        EXPECT_EQ(reread(intent).status, URLIntentStatus::pending);
        EXPECT_TRUE(intent_store::actionsOf(services.db(), intent.id).empty());
    }
    // A result after the window ended finds nothing to apply to.
    windows->onWindowMessage(result(QStringLiteral("dismiss"), 1, killed.url));
    EXPECT_EQ(reread(killed).status, URLIntentStatus::pending);
    EXPECT_EQ(windows->openCount(), 0);
}

TEST_F(PromptWindowsTest, ClosingAllEndsEveryWindowAndKillsOneThatIgnoresTheRequest) {
    // The first window ends when asked to; the second ignores the request; the third is
    // closing after its choice.
    for (const QString& name : {QStringLiteral("/polite-1"), QStringLiteral("/stubborn-2")}) {
        // The markers have to exist before the windows open, because the script looks for them
        // only as it starts.
        QFile marker(services.folder() + name);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    auto windows = makeWindows();
    const URLIntent polite = storedPending(QStringLiteral("https://example.org/polite"));
    const URLIntent stubborn = storedPending(QStringLiteral("https://example.org/stubborn"));
    const URLIntent answered = storedPending(QStringLiteral("https://example.org/answered"));
    ASSERT_TRUE(windows->open(polite));
    ASSERT_TRUE(windows->open(stubborn));
    ASSERT_TRUE(windows->open(answered));
    // Taken before closing, and not only for the numbers: pidOf waits until each script has set
    // its traps, so no signal can arrive too early to be noted or ignored.
    const QList<int> pids = {pidOf(1), pidOf(2), pidOf(3)};
    // Its choice is taken, but the window has not ended yet.
    windows->onWindowMessage(result(QStringLiteral("dismiss"), 3, answered.url));

    // Returns only when all three processes are gone; the checks below run no events. The stubborn
    // window has to be killed after the 200 ms grace.
    windows->closeAll();
    EXPECT_EQ(windows->openCount(), 0);
    // Shows that the window was asked with SIGTERM and had time to react, not killed straight
    // away.
    EXPECT_TRUE(QFile::exists(services.folder() + QStringLiteral("/asked-1")));
    EXPECT_EQ(reread(answered).status, URLIntentStatus::dismissed);
    for (const int pid : pids) {
        // Ended and reaped: no process, not even a zombie, is left behind.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) << pid;
    }
    for (const URLIntent& intent : {polite, stubborn}) {
        EXPECT_EQ(reread(intent).status, URLIntentStatus::pending);
        EXPECT_TRUE(intent_store::actionsOf(services.db(), intent.id).empty());
    }
}

TEST_F(PromptWindowsTest, AlwaysOpenWritesARuleAtTheTopOfTheList) {
    Rule older = parseRuleDsl(QStringLiteral("when url is added\nthen add label \"x\""));
    // The new rule has to sort before position 1, not merely avoid a clash with it.
    older.position = 1;
    services.db().write([&]() { rule_store::put(services.db(), older); });

    auto windows = makeWindows();
    const URLIntent intent = storedPending(QStringLiteral("https://docs.example.co.uk/a"));
    ASSERT_TRUE(windows->open(intent));
    windows->onWindowMessage(result(QStringLiteral("open"), 1, intent.url,
                                    {{QStringLiteral("browserName"), QStringLiteral("Firefox")},
                                     {QStringLiteral("always"), true}}));
    const std::vector<Rule> rules = rule_store::allInOrder(services.db());
    ASSERT_EQ(rules.size(), 2u);
    // The rule covers the registrable domain: docs.example.co.uk gives example.co.uk, neither the
    // full host nor the public suffix co.uk.
    EXPECT_EQ(rules[0].name, QStringLiteral("Always open links from example.co.uk here"));
    EXPECT_EQ(rules[0].selectBrowser, QStringLiteral("Firefox"));
    EXPECT_EQ(rules[0].immediatelyOpen, true);
    // The older rule keeps its identity and moves down to second place.
    EXPECT_EQ(rules[1].id, older.id);
    EXPECT_LT(rules[0].position, rules[1].position);
}

}  // namespace
}  // namespace fw
