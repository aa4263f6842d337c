// The "Open Link" window as the user meets it: a real main instance on a private X display
// starts a real window process for a link a rule prompts for; keys are pressed in it through
// the X server, and the store is read afterwards.

#include "e2e/e2e_support.h"
#include "intents/url_intent_store.h"
#include "rules/rule.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "support/test_env.h"
#include "unit/browsers_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

namespace fw::test {
namespace {

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            int* code = nullptr, QString* errors = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    if (code) {
        *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    if (errors) {
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Arguments that name no "Open Link" window: one line, exit code 2, and neither program
// becomes a main instance or hands them on as links.
TEST(PromptStartE2eTest, MalformedWindowStartsEndWithCodeTwoAndAreNeverForwarded) {
    E2eHome home;
    const QProcessEnvironment env = home.environment();
    const QStringList cases[] = {
        {"multi_window"},
        {"multi_window", "x", R"({"url":"https://example.org/"})"},
        {"multi_window", "0", R"({"url":"https://example.org/"})"},
        {"multi_window", "1", "[]"},
        {"multi_window", "1", R"({"url":7})"},
        {"multi_window", "1", R"({"url":"mailto:a@example.org"})"},
        {"multi_window", "1", R"({"url":"https://example.org/"})", "https://example.org/b"},
    };
    auto check = [&](const QStringList& args) {
        for (const QString& program :
             {QStringLiteral("forkwise"), QStringLiteral("forkwise-app")}) {
            SCOPED_TRACE((program + u' ' + args.join(u' ')).toStdString());
            int code = -1;
            QString errors;
            run(E2eHome::binary(program), args, env, &code, &errors);
            EXPECT_EQ(code, 2);
            EXPECT_EQ(errors.count(u'\n'), 1) << errors.toStdString();
            EXPECT_TRUE(errors.startsWith(QStringLiteral("forkwise: "))) << errors.toStdString();
        }
    };
    for (const QStringList& args : cases) {
        check(args);
    }
    EXPECT_FALSE(QFile::exists(home.socketPath()));

    // With a main instance running, nothing reaches it either.
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    for (const QStringList& args : cases) {
        check(args);
    }
    ASSERT_EQ(home.run({QStringLiteral("https://example.org/sync")}), 0);
    // Acknowledged once in the intake; the rules then make it a link of its own.
    const QStringList sync = {QStringLiteral("https://example.org/sync")};
    EXPECT_TRUE(
        processEventsUntil([&] { return home.storedUrls() == sync; }, std::chrono::seconds(10)))
        << home.storedUrls().join(u' ').toStdString();
}

// A window start whose object names no link shows no window: it goes on as an ordinary start
// without links, which becomes the main instance or hands an empty list to it.
TEST(PromptStartE2eTest, AWindowStartThatNamesNoLinkIsAnOrdinaryStart) {
    E2eHome home;
    const QProcessEnvironment env = home.environment();
    const QStringList args = {"multi_window", "1", "{}"};
    QProcess* first = home.start(args);
    ASSERT_TRUE(home.waitForMainInstance());
    EXPECT_EQ(first->state(), QProcess::Running) << home.errorOutputOf(first).toStdString();
    for (const QString& program : {QStringLiteral("forkwise"), QStringLiteral("forkwise-app")}) {
        SCOPED_TRACE(program.toStdString());
        int code = -1;
        QString errors;
        run(E2eHome::binary(program), args, env, &code, &errors);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(errors, QString());
    }
    ASSERT_EQ(home.run({QStringLiteral("https://example.org/sync")}), 0);
    // Acknowledged once in the intake; the rules then make it a link of its own.
    const QStringList sync = {QStringLiteral("https://example.org/sync")};
    EXPECT_TRUE(
        processEventsUntil([&] { return home.storedUrls() == sync; }, std::chrono::seconds(10)))
        << home.storedUrls().join(u' ').toStdString();
}

class PromptE2eTest : public ::testing::Test {
public:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh installs them)";
        }
        ASSERT_FALSE(x.display().isEmpty());
        fixture.installDesktop();
        env = fixture.programEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        // A rule that asks about every link of prompt.example, and would open it in Firefox.
        QDir().mkpath(QFileInfo(dbFile()).path());
        Database db(dbFile());
        Rule rule;
        rule.name = QStringLiteral("Ask");
        rule.triggers = {RuleTriggers::urlAdded};
        RuleUrlMatcher matcher;
        matcher.component = URLComponent::domain;
        matcher.op = RuleUrlMatchOperation::equals;
        matcher.values = {QStringLiteral("prompt.example")};
        rule.urlMatches = {matcher};
        rule.promptOpen = true;
        rule.selectBrowser = QStringLiteral("Firefox");
        rule.position = 1;
        db.write([&]() { rule_store::put(db, rule); });
        ASSERT_NO_FATAL_FAILURE(startMain());
    }

    void startMain() {
        // The socket of a main instance that ended stays behind: waiting for it to appear
        // would let the first forward become the main instance instead.
        const QString socket = fixture.root() + QStringLiteral("/run/forkwise/instance");
        QFile::remove(socket);
        main.setProcessEnvironment(env);
        main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        main.start(E2eHome::binary(QStringLiteral("forkwise")), QStringList());
        ASSERT_TRUE(main.waitForStarted());
        ASSERT_TRUE(processEventsUntil(
            [&] { return QFile::exists(socket) && forward(QStringLiteral("https://up.example/")); },
            std::chrono::seconds(30)));
    }

    void TearDown() override {
        if (main.state() != QProcess::NotRunning) {
            // A window outlives a main instance that is killed.
            for (const int pid : childrenOfMain()) {
                ::kill(pid, SIGKILL);
            }
            main.kill();
            main.waitForFinished();
        }
    }

    QString dbFile() const {
        return fixture.dataHome() + QStringLiteral("/forkwise/db/forkwise.sqlite");
    }

    bool forward(const QString& link) {
        int code = -1;
        run(E2eHome::binary(QStringLiteral("forkwise")), {link}, env, &code);
        return code == 0;
    }

    QString xdotool(const QStringList& args) { return run(QStringLiteral("xdotool"), args, env); }

    // The shown "Open Link" window, waiting for it to appear.
    QString promptWindow() {
        QString window;
        processEventsUntil(
            [&] {
                window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Open Link")})
                             .section(u'\n', 0, 0);
                return !window.isEmpty();
            },
            std::chrono::seconds(30));
        return window;
    }

    // The processes the main instance started and that still run: its windows.
    QList<int> childrenOfMain() {
        QList<int> pids;
        QDir tasks(QStringLiteral("/proc/%1/task").arg(main.processId()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task) + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly)) {
                for (const QByteArray& pid : children.readAll().split(' ')) {
                    if (pid.trimmed().toInt() > 0) {
                        pids.append(pid.trimmed().toInt());
                    }
                }
            }
        }
        return pids;
    }

    // The names of the windows on the display, for a failure's message.
    std::string windowNames() {
        QStringList names;
        const QStringList ids =
            xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(".")})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            names.append(id + u' ' + xdotool({QStringLiteral("getwindowname"), id}));
        }
        return names.join(QStringLiteral("; ")).toStdString();
    }

    // No window process left, and no window of one. A killed process can take a while to end
    // (its window stays on the display until then), and a search of the display that meets a
    // window as it is destroyed can come back empty.
    bool promptGone() {
        return processEventsUntil(
            [&] {
                return childrenOfMain().isEmpty() &&
                       xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                QStringLiteral("^Open Link")})
                           .isEmpty();
            },
            std::chrono::seconds(30));
    }

    // Gives `window` the keyboard and types `keys` through the server's test extension, as a
    // person would; false when the window cannot have the keyboard (it is gone). Not `key
    // --window`: that sends a press or a release as an event to the window whenever the window
    // does not have the keyboard at that moment, so a release could take another path than
    // its press.
    bool key(const QString& window, const QString& keys) {
        if (xdotool({QStringLiteral("getwindowfocus")}) != window) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            if (xdotool({QStringLiteral("getwindowfocus")}) != window) {
                return false;
            }
        }
        xdotool({QStringLiteral("key"), keys});
        return true;
    }

    bool exists(const QString& window) {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                         QStringLiteral("^Open Link")})
                    .split(u'\n', Qt::SkipEmptyParts)
                    .filter(window)
                    .isEmpty();
    }

    // Presses `keys` in the window until it closes: Enter does nothing until the browsers are
    // listed, and a window that missed a press is given the key again. Never once the window is
    // gone, so that no key reaches the main window instead; a press that arrives after the
    // window reported its choice is ignored by the window.
    bool pressToClose(const QString& window, const QString& keys) {
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!deadline.hasExpired() && exists(window)) {
            // A window that has not taken the keyboard yet is asked again shortly.
            const bool pressed = key(window, keys);
            processEventsUntil(
                [&] { return !exists(window); },
                pressed ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(200));
        }
        if (promptGone()) {
            return true;
        }
        ADD_FAILURE() << "still open after pressing " << keys.toStdString()
                      << "; the keyboard is on "
                      << xdotool({QStringLiteral("getwindowfocus")}).toStdString() << " of "
                      << windowNames();
        return false;
    }

    // The main window, once it is shown and has the keyboard.
    QString mainWindow() {
        QString window;
        processEventsUntil(
            [&] {
                window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Forkwise$")})
                             .section(u'\n', 0, 0);
                return !window.isEmpty() && xdotool({QStringLiteral("getwindowfocus")}) == window;
            },
            std::chrono::seconds(30));
        return window;
    }

    // The one record of the link, once `done` holds for it (or whatever it is at the timeout).
    std::optional<URLIntent> recordOf(const QString& link,
                                      const std::function<bool(const URLIntent&)>& done) {
        std::optional<URLIntent> found;
        processEventsUntil(
            [&] {
                Database db(dbFile());
                found = intent_store::findNewestByUrl(db, link);
                return found && done(*found);
            },
            std::chrono::seconds(30));
        return found;
    }

    std::vector<URLIntentAction> historyOf(const URLIntent& intent) {
        Database db(dbFile());
        return intent_store::actionsOf(db, intent.id);
    }

    int recordsOf(const QString& link) {
        Database db(dbFile());
        Statement statement = db.prepare("SELECT COUNT(*) FROM URLIntent WHERE url = ?");
        statement.bind(1, link);
        statement.step();
        return static_cast<int>(statement.int64(0));
    }

    XDisplay x;
    BrowserFixture fixture;
    QProcessEnvironment env;
    QProcess main;
};

TEST_F(PromptE2eTest, EachChoiceEndsWithOneRecordInItsStateAndHistory) {
    using Status = URLIntentStatus;
    struct Case {
        const char* name;
        // Acts on the shown window; returns when the main instance has the outcome.
        std::function<void(PromptE2eTest&, const QString& window)> act;
        Status status;
        std::vector<URLIntentActions> history;
    };
    const std::vector<Case> cases = {
        {"dismiss (D)",
         [](PromptE2eTest& t, const QString& window) {
             ASSERT_TRUE(t.pressToClose(window, QStringLiteral("d")));
         },
         Status::dismissed,
         {URLIntentActions::dismissed}},
        {"open default (Enter), the rule's browser",
         [](PromptE2eTest& t, const QString& window) {
             ASSERT_TRUE(t.pressToClose(window, QStringLiteral("Return")));
         },
         Status::seen,
         {URLIntentActions::opened}},
        {"snooze (S), a time chosen in the main window",
         [](PromptE2eTest& t, const QString& window) {
             ASSERT_TRUE(t.pressToClose(window, QStringLiteral("s")));
             const QString main = t.mainWindow();
             ASSERT_FALSE(main.isEmpty());
             // The snooze page has the focus on its first time.
             t.key(main, QStringLiteral("space"));
         },
         Status::scheduled,
         {URLIntentActions::scheduled}},
        {"closed with Esc, without a choice",
         [](PromptE2eTest& t, const QString& window) {
             ASSERT_TRUE(t.pressToClose(window, QStringLiteral("Escape")));
         },
         Status::pending,
         {}},
        {"killed",
         [](PromptE2eTest& t, const QString& window) {
             // The window's own process, one of the main instance's: the last window's
             // process may still be ending beside it.
             const int pid = t.xdotool({QStringLiteral("getwindowpid"), window}).trimmed().toInt();
             ASSERT_GT(pid, 0);
             ASSERT_TRUE(t.childrenOfMain().contains(pid));
             ASSERT_EQ(::kill(pid, SIGKILL), 0);
             ASSERT_TRUE(t.promptGone());
         },
         Status::pending,
         {}},
        {"snooze (S), cancelled in the main window",
         [](PromptE2eTest& t, const QString& window) {
             ASSERT_TRUE(t.pressToClose(window, QStringLiteral("s")));
             const QString main = t.mainWindow();
             ASSERT_FALSE(main.isEmpty());
             t.key(main, QStringLiteral("Escape"));
         },
         Status::pending,
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = QStringLiteral("https://prompt.example/%1?q='x y'").arg(++n);
        ASSERT_TRUE(forward(link));
        const QString window = promptWindow();
        ASSERT_FALSE(window.isEmpty()) << windowNames();
        c.act(*this, window);
        ASSERT_TRUE(promptGone());
        const std::optional<URLIntent> record = recordOf(link, [&](const URLIntent& intent) {
            return intent.status == c.status && historyOf(intent).size() == c.history.size();
        });
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, c.status);
        std::vector<URLIntentActions> history;
        for (const URLIntentAction& entry : historyOf(*record)) {
            history.push_back(entry.action.value_or(URLIntentActions::restored));
        }
        EXPECT_EQ(history, c.history);
        EXPECT_EQ(recordsOf(link), 1);
        if (c.status == Status::seen) {
            EXPECT_EQ(historyOf(*record).front().browserName, QStringLiteral("Firefox"));
            EXPECT_EQ(fixture.recordedArgv(QStringLiteral("fake-firefox")).last(), link);
        }
    }
    EXPECT_EQ(main.state(), QProcess::Running);
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

// The windows belong to the main instance: when it quits they end with it (asked to close,
// killed if they linger), and the link each asked about waits in the pending list.
TEST_F(PromptE2eTest, QuittingTheMainInstanceEndsItsWindowsAndTheLinkStaysPending) {
    struct Case {
        const char* name;
        std::function<void(PromptE2eTest&)> quit;
        bool killed = false;
    };
    const Case cases[] = {
        {"kill -9 of the main instance",
         [](PromptE2eTest& t) {
             ASSERT_EQ(::kill(static_cast<pid_t>(t.main.processId()), SIGKILL), 0);
         },
         true},
        {"SIGTERM, as at logout",
         [](PromptE2eTest& t) {
             ASSERT_EQ(::kill(static_cast<pid_t>(t.main.processId()), SIGTERM), 0);
         }},
        {"Ctrl+Q in the main window",
         [](PromptE2eTest& t) {
             const QString window =
                 t.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Forkwise$")})
                     .section(u'\n', 0, 0);
             ASSERT_FALSE(window.isEmpty()) << t.windowNames();
             t.key(window, QStringLiteral("ctrl+q"));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (main.state() == QProcess::NotRunning) {
            ASSERT_NO_FATAL_FAILURE(startMain());
        }
        const QString link = QStringLiteral("https://prompt.example/quit/%1").arg(++n);
        ASSERT_TRUE(forward(link));
        ASSERT_FALSE(promptWindow().isEmpty()) << windowNames();
        const QList<int> windows = childrenOfMain();
        ASSERT_EQ(windows.size(), 1);
        const QString window = QStringLiteral("/proc/%1").arg(windows.front());

        c.quit(*this);
        ASSERT_TRUE(main.waitForFinished(30000));
        EXPECT_EQ(main.exitStatus() == QProcess::CrashExit, c.killed);
        if (!c.killed) {
            EXPECT_EQ(main.exitCode(), 0);
        }
        // Gone, or a zombie that nobody reaps now that its parent is gone.
        const auto windowEnded = [&] {
            QFile stat(window + QStringLiteral("/stat"));
            return !stat.open(QIODevice::ReadOnly) ||
                   stat.readAll().split(')').value(1).trimmed().startsWith('Z');
        };
        const bool ended = processEventsUntil(windowEnded, std::chrono::seconds(10));
        if (!ended) {
            ::kill(windows.front(), SIGKILL);
        }
        EXPECT_TRUE(ended);

        const std::optional<URLIntent> record =
            recordOf(link, [](const URLIntent& intent) { return intent.isStored(); });
        ASSERT_TRUE(record);
        EXPECT_EQ(record->status, URLIntentStatus::pending);
        EXPECT_TRUE(historyOf(*record).empty());
        EXPECT_EQ(recordsOf(link), 1);
    }
}

}  // namespace
}  // namespace fw::test
