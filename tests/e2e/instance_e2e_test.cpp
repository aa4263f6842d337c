/*
 * Checks how a first start becomes the main instance and how later starts hand their links to it
 * over a Unix socket. Each test has its own home, runs real processes there and judges them mainly
 * by exit code, standard error and the rows in the store. Some tests take one side of the socket
 * themselves, listening without answering or sending raw frames, to reach cases that ordinary
 * starts do not produce. A start can end before its links reach their final table, so the tests
 * poll for them before comparing.
 */
#include "e2e/e2e_support.h"
#include "intents/intake_store.h"
#include "launcher/instance_protocol.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>

namespace fw::test {
namespace {

// Returns as soon as at least this many links are stored. Surplus rows also satisfy it, so callers
// that care about duplicates compare the exact list afterwards.
bool waitForStored(E2eHome& home, int count, int timeoutMs = 20000) {
    return processEventsUntil([&] { return home.storedUrls().size() >= count; },
                              std::chrono::milliseconds(timeoutMs));
}

TEST(InstanceE2eTest, FirstStartQueuesItsLinksAndLaterStartsForwardInOrder) {
    E2eHome home;
    // Only the first of the two arguments is kept, so one stored row is the whole yield of this
    // start.
    QProcess* main =
        home.start({QStringLiteral("https://example.org/first"), QStringLiteral("mailto:x@y")});
    ASSERT_TRUE(home.waitForMainInstance());
    ASSERT_TRUE(waitForStored(home, 1));

    QString err;
    // The scheme is matched without regard to case, and the link is stored as it was typed. One
    // discarded argument among accepted ones does not change the exit code.
    EXPECT_EQ(home.run({QStringLiteral("https://example.org/b"), QStringLiteral("ftp://no"),
                        QStringLiteral("HTTP://example.org/c")},
                       &err),
              0);
    // The forwarding start says what the instance discarded, and only that.
    EXPECT_EQ(err, QStringLiteral("Discarding ftp://no\n"));
    EXPECT_EQ(home.run({}), 0);  // no links: nothing queued
    ASSERT_TRUE(waitForStored(home, 3));
    // Rows come back in the order of their ids, so this comparison covers the order of arrival as
    // well as the texts.
    EXPECT_EQ(home.storedUrls(), (QStringList{"https://example.org/first", "https://example.org/b",
                                              "HTTP://example.org/c"}));
    EXPECT_EQ(main->state(), QProcess::Running);
    const QString mainErr = home.errorOutputOf(main);
    EXPECT_TRUE(mainErr.contains(QStringLiteral("Discarding mailto:x@y\n")))
        << mainErr.toStdString();
    // The discard of a forwarded argument is reported on both sides: by the start that sent it and
    // by the main instance.
    EXPECT_TRUE(mainErr.contains(QStringLiteral("Discarding ftp://no\n"))) << mainErr.toStdString();

    QByteArray listed;
    ASSERT_EQ(home.ctl({QStringLiteral("links"), QStringLiteral("list"), QStringLiteral("--status"),
                        QStringLiteral("pending"), QStringLiteral("--json")},
                       &listed),
              0);
    EXPECT_TRUE(listed.contains("\"status\": \"pending\"")) << listed.toStdString();
}

// A socket at the instance's address that listens with the given backlog and never accepts;
// -1 when it cannot be set up.
sockaddr_un instanceAddress(E2eHome& home) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = home.socketPath().toUtf8();
    // The extra byte is the terminating null that QByteArray keeps behind its data; it ends the
    // path inside sun_path.
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    return address;
}

int listenWithoutAnswering(E2eHome& home, int backlog) {
    // Binding creates the socket file but not its folder, and no forkwise has run in this home yet
    // to make one.
    QDir().mkpath(QFileInfo(home.socketPath()).absolutePath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = instanceAddress(home);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(InstanceE2eTest, ANonRespondingInstanceIsAnErrorNotASilentSuccess) {
    E2eHome home;
    // A socket that accepts connections (backlog) but never answers.
    const int fd = listenWithoutAnswering(home, 8);
    ASSERT_GE(fd, 0);

    QString err;
    // The kernel completes the connection from the backlog, so connecting and sending succeed for
    // this start. Only the missing reply shows it that nobody took the link.
    const int code = home.run({QStringLiteral("https://example.org/lost?")}, &err);
    ::close(fd);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("no acknowledgement"))) << err.toStdString();
}

// Runs `work` with this process's XDG_RUNTIME_DIR pointing at the home's runtime folder, so
// that the protocol functions talk to its instance.
template <typename Work>
auto inRuntimeOf(E2eHome& home, Work work) {
    // The environment belongs to the whole process, so it is switched only for the call and put
    // back before the result is returned. The work has to finish its exchange before it returns,
    // and it must return a value.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", home.runtimeDir().toUtf8());
    auto result = work();
    qputenv("XDG_RUNTIME_DIR", runtime);
    return result;
}

TEST(InstanceE2eTest, AnInstanceThatStoppedAcceptingCostsTheDeadlineNotAHang) {
    E2eHome home;
    // Listening, never accepting, with its backlog full: a blocking connect would wait forever.
    const int fd = listenWithoutAnswering(home, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_un address = instanceAddress(home);
    std::vector<int> fillers;
    for (int i = 0; i < 64; ++i) {
        // Being non-blocking, the connect that finds the queue full fails at once and does not
        // hang the test. A backlog of 0 may still admit a connection, so the loop goes on until
        // the first failure, with 64 as its upper bound.
        const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // Recorded before the connect, so that the socket whose connect failed is closed below as
        // well.
        fillers.push_back(filler);
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            break;  // the backlog is full
        }
    }
    QString err;
    // The limit of 12 s lies well above the 5 s named in the expected message, which keeps a
    // reported failure apart from a hang.
    const int code = home.run({QStringLiteral("https://example.org/stuck")}, &err, 12000);
    for (const int filler : fillers) {
        ::close(filler);
    }
    ::close(fd);
    EXPECT_EQ(code, 1);  // -1 would mean it was still waiting
    EXPECT_TRUE(
        err.contains(QStringLiteral("no acknowledgement from the running instance within "
                                    "5 s")))
        << err.toStdString();
}

// More links than one message holds go in several: every one is stored before the start says
// it handed them over, and a discarded one is named by its own text.
TEST(InstanceE2eTest, AVeryLongArgumentListIsHandedOverInFull) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    QStringList links;
    for (int i = 0; i < 40000; ++i) {
        links.append(QStringLiteral("https://example.org/many/%1").arg(i));
    }
    // One link is replaced, not added, which leaves 40000 - 1 = 39999 to be counted below.
    links[39990] = QStringLiteral("ftp://not-a-web-link");
    QString err;
    ASSERT_EQ(home.run(links, &err, 60000), 0) << err.toStdString();
    EXPECT_EQ(err, QStringLiteral("Discarding ftp://not-a-web-link\n"));
    Database db(home.databaseFile());
    // When the start returns, a link may still wait in LinkIntake or already be in URLIntent, so
    // both are counted. A single SELECT reads one snapshot of the database; two separate queries
    // could see a link on its way twice or not at all.
    Statement count =
        db.prepare("SELECT (SELECT count(*) FROM URLIntent) + (SELECT count(*) FROM LinkIntake)");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 39999);
}

// Started with the usual soft limit of descriptors, the main instance takes all it may have.
TEST(InstanceE2eTest, TheMainInstanceRaisesItsDescriptorLimitToTheHardLimit) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The child is started with a soft limit of 64, so with a hard limit no higher than that the
    // test could not tell a raised limit from an untouched one.
    if (limit.rlim_max <= 64) {
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    }
    E2eHome home;
    auto main = std::make_unique<QProcess>();
    main->setProcessEnvironment(home.environment());
    // This runs in the child between fork and exec, so the lowered limit reaches forkwise and
    // leaves the test process alone. Only the soft value changes; the hard one stays at what is
    // expected below.
    main->setChildProcessModifier([]() {
        rlimit low{};
        ::getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    main->start(E2eHome::binary(QStringLiteral("forkwise")), {});
    // Read while the pointer still owns the process; the move into the home leaves it null.
    const auto pid = main->processId();
    home.adopt(std::move(main));
    ASSERT_TRUE(home.waitForMainInstance());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(limits.readAll())
                             .split(u'\n')
                             .filter(QStringLiteral("Max open files"))
                             .value(0);
    // A row such as "Max open files 1024 4096 files" splits into the name in fields 0 to 2, the
    // soft limit in field 3 and the hard limit in field 4.
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(fields.size(), 5) << line.toStdString();
    EXPECT_EQ(fields[3], QString::number(limit.rlim_max)) << line.toStdString();
    EXPECT_EQ(fields[4], QString::number(limit.rlim_max)) << line.toStdString();
}

TEST(InstanceE2eTest, HelpAndVersionAnswerWithoutStartingTheProgram) {
    E2eHome home;
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        SCOPED_TRACE(flag.toStdString());
        QProcess process;
        process.setProcessEnvironment(home.environment());
        process.start(E2eHome::binary(QStringLiteral("forkwise")), {flag});
        ASSERT_TRUE(process.waitForFinished(10000));  // it does not become the main instance
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        // Only the leading part of the version is matched, so another 0.x release does not break
        // the test.
        EXPECT_TRUE(out.contains(flag == u"--help" ? "Usage: forkwise" : "forkwise 0."))
            << out.toStdString();
        EXPECT_FALSE(QFile::exists(home.socketPath()));
    }
}

TEST(InstanceE2eTest, ALaterStartIsToldWhatWasDiscardedAndFailsWhenNothingWasALink) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const struct {
        const char* name;
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {"all discarded", {"/etc/passwd", "--x"}, 2, "Discarding /etc/passwd\nDiscarding --x\n"},
        {"control characters escaped", {"bad\n\x1b[31m"}, 2, "Discarding bad\\n\\x1B[31m\n"},
        {"one of two discarded",
         {"mailto:a@b", "https://example.org/kept"},
         0,
         "Discarding mailto:a@b\n"},
        {"nothing given", {}, 0, ""},
    };
    // The cases share one main instance. The code is 2 when arguments were given and none was
    // accepted; a single accepted link, or no arguments at all, gives 0. In the escaped case the
    // newline and the byte 0x1B come back as visible text, so the report stays on one line and
    // sends no control sequence to the terminal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString err;
        EXPECT_EQ(home.run(c.args, &err), c.code);
        EXPECT_EQ(err, c.err);
    }
    ASSERT_TRUE(waitForStored(home, 1));
    // The list holds one link after all the runs, so none of the discarded arguments was stored.
    EXPECT_EQ(home.storedUrls(), QStringList{"https://example.org/kept"});
}

TEST(InstanceE2eTest, MalformedMessagesAreRefusedWithAReason) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const struct {
        const char* name;
        std::string payload;
        const char* reason;
    } cases[] = {
        {"lone surrogate", R"({"arguments":["https://example.org/\ud800"],"deadline":0})",
         "surrogate"},
        {"not JSON", "[\"https://example.org/x\"", "not valid JSON"},
        {"not texts", R"({"arguments":[1]})", "other than texts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A start of the program takes arguments, not a ready payload, so the message is sent from
        // the test process itself.
        const auto result = inRuntimeOf(home, [&] { return instance::forward(c.payload, error); });
        EXPECT_EQ(result, instance::ForwardResult::failed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A good link afterwards shows that the refusals did not stop the instance. The list of one
    // shows that the links inside the first two payloads were not stored.
    EXPECT_EQ(home.run({QStringLiteral("https://example.org/fine")}), 0);
    ASSERT_TRUE(waitForStored(home, 1));
    EXPECT_EQ(home.storedUrls(), QStringList{"https://example.org/fine"});
}

TEST(InstanceE2eTest, OneConnectionCarriesOneMessage) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = home.socketPath().toUtf8();
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Both frames leave in one send, without waiting for a reply to the first.
    const std::string twice =
        instance::frame(instance::encodeArguments({"https://example.org/one"})) +
        instance::frame(instance::encodeArguments({"https://example.org/two"}));
    ASSERT_EQ(::send(fd, twice.data(), twice.size(), 0), static_cast<ssize_t>(twice.size()));
    char reply[256];
    // Waiting for the reply before closing makes sure that the first message was answered on a
    // connection that was still open.
    EXPECT_GT(::recv(fd, reply, sizeof(reply), 0), 0);
    ::close(fd);
    EXPECT_EQ(home.run({QStringLiteral("https://example.org/three")}), 0);
    // A second message taken from the first connection would have been stored before the
    // later start's link.
    ASSERT_TRUE(waitForStored(home, 2));
    EXPECT_EQ(home.storedUrls(),
              (QStringList{"https://example.org/one", "https://example.org/three"}));
}

TEST(InstanceE2eTest, AnOlderLaunchersBareArrayIsStillTakenAndAcknowledgedItsWay) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = home.socketPath().toUtf8();
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The last argument of the frame call selects version 1, and the reply is expected in that
    // version too. "nope" is not a link, so this message is accepted in part.
    const std::string message =
        instance::frame(instance::encodeArguments({"https://example.org/old", "nope"}), 1);
    ASSERT_EQ(::send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    std::string reply;
    char buffer[256];
    // A stream may deliver the reply in pieces, so reading goes on until the instance closes its
    // end. The comparison then covers everything it sent, including anything surplus.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Version 1 knows one acknowledgement; the discarded argument is said on the console only.
    EXPECT_EQ(reply, instance::frame(instance::kAckOk, 1));
    ASSERT_TRUE(waitForStored(home, 1));
    EXPECT_EQ(home.storedUrls(), QStringList{"https://example.org/old"});
}

TEST(InstanceE2eTest, QtOptionsAmongTheLinksAreNeitherObeyedNorLinks) {
    E2eHome home;
    // If -platform were obeyed, Qt would find no plugin called "nonexistent" and end the program.
    // A stored link and a running process show that it was taken as an ordinary argument.
    QProcess* main =
        home.start({QStringLiteral("-platform"), QStringLiteral("nonexistent"),
                    QStringLiteral("-reverse"), QStringLiteral("https://example.org/q")});
    ASSERT_TRUE(waitForStored(home, 1));
    EXPECT_EQ(main->state(), QProcess::Running);
    EXPECT_EQ(home.storedUrls(), QStringList{"https://example.org/q"});
    EXPECT_TRUE(home.errorOutputOf(main).contains(QStringLiteral("Discarding -platform\n")));
}

TEST(InstanceE2eTest, AStaleSocketAfterACrashIsReplacedByTheNextStart) {
    E2eHome home;
    QProcess* crashed = home.start({QStringLiteral("https://example.org/before")});
    ASSERT_TRUE(home.waitForMainInstance());
    ASSERT_TRUE(waitForStored(home, 1));
    ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
    // SIGKILL gives the program no chance to remove its socket. Waiting for its end ensures that
    // the next start meets a dead address, not an instance that is still going down.
    crashed->waitForFinished();
    ASSERT_TRUE(QFile::exists(home.socketPath()));  // left behind

    QProcess* next = home.start({QStringLiteral("https://example.org/after")});
    ASSERT_TRUE(waitForStored(home, 2));
    EXPECT_EQ(next->state(), QProcess::Running);  // it became the main instance
    // If nobody answered at the address, this start would itself become the main instance and run
    // into the time limit, giving -1. The 0 shows that the replacement is listening.
    EXPECT_EQ(home.run({QStringLiteral("https://example.org/forwarded")}), 0);
    ASSERT_TRUE(waitForStored(home, 3));
}

TEST(InstanceE2eTest, TwoSimultaneousFirstStartsEndWithOneMainInstance) {
    E2eHome home;
    // The start call returns once the process is launched, not once it listens, so the two really
    // compete for the address.
    QProcess* a = home.start({QStringLiteral("https://example.org/a")});
    QProcess* b = home.start({QStringLiteral("https://example.org/b")});
    ASSERT_TRUE(waitForStored(home, 2));
    // One forwards and ends with 0; the other stays as the main instance.
    QElapsedTimer waited;
    waited.start();
    // Both links can be in the store while the forwarding start is still about to exit, so its end
    // is awaited separately, for at most 8 s.
    while (a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning &&
           waited.elapsed() < 8000) {
        // Either process may be the one that ends, so both are given short waits in turn.
        a->waitForFinished(20);
        b->waitForFinished(20);
    }
    // The one left is the main instance: it answers, and so it has not ended.
    EXPECT_TRUE(home.waitForMainInstance());
    const bool aEnded = a->state() == QProcess::NotRunning;
    const bool bEnded = b->state() == QProcess::NotRunning;
    // Exactly one must have ended: the check fails when both are gone and also when both are still
    // running.
    EXPECT_NE(aEnded, bEnded);
    QProcess* forwarder = aEnded ? a : b;
    EXPECT_EQ(forwarder->exitCode(), 0);
    QStringList stored = home.storedUrls();
    // Which start wins is open, and with it the order of the rows, so the texts are sorted before
    // comparing.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"https://example.org/a", "https://example.org/b"}));
}

// Starts `total` forwarding starts, `parallel` at a time; returns how many ended with 0. A start
// that is still running after a few seconds has become the main instance (the previous one
// died): it is handed to `home`, which ends it after the test.
int burst(E2eHome& home, int total, int parallel, const std::function<void(int)>& afterEach = {}) {
    // The age, counted from the launch, tells a slow forwarding start from one that has stayed as
    // the main instance.
    struct Start {
        std::unique_ptr<QProcess> process;
        QElapsedTimer age;
    };
    int succeeded = 0;
    int started = 0;
    std::vector<Start> running;
    while (started < total || !running.empty()) {
        // Refills the free places before each round of checks, so the load stays near the wanted
        // number until the last starts are launched.
        while (started < total && static_cast<int>(running.size()) < parallel) {
            Start start{std::make_unique<QProcess>(), {}};
            start.process->setProcessEnvironment(home.environment());
            // The counter numbers the links and counts the launches in one step: a total of 200
            // gives burst/0 to burst/199, each text once.
            start.process->start(E2eHome::binary(QStringLiteral("forkwise")),
                                 {QStringLiteral("https://example.org/burst/%1").arg(started++)});
            start.age.start();
            running.push_back(std::move(start));
        }
        for (auto it = running.begin(); it != running.end();) {
            // A wait of 5 ms for each process keeps a round short: with 8 running and none ending
            // it takes about 40 ms.
            if (it->process->waitForFinished(5)) {
                // The condition counts as 1 for a normal exit with code 0 and as 0 for a crash or
                // any other code.
                succeeded += it->process->exitStatus() == QProcess::NormalExit &&
                             it->process->exitCode() == 0;
                // Erasing yields the element after the removed one, so the iterator is advanced by
                // hand only in the last branch.
                it = running.erase(it);
                if (afterEach) {
                    // The callback gets the number of starts launched so far, not the number that
                    // have ended.
                    afterEach(started);
                }
            } else if (it->age.elapsed() > 8000) {
                // The process is moved out first, because destroying a QProcess kills a child that
                // still runs. An adopted start is not counted as succeeded and does not trigger
                // the callback.
                home.adopt(std::move(it->process));
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    return succeeded;
}

TEST(InstanceE2eTest, ABurstOfForwardingStartsStoresEveryLinkExactlyOnce) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    // The main instance is up before the burst, so each of the 200 starts is expected to forward
    // its link and end with 0.
    EXPECT_EQ(burst(home, 200, 8), 200);
    ASSERT_TRUE(waitForStored(home, 200, 60000));
    const QStringList stored = home.storedUrls();
    // The two checks work together: 200 rows rule out extras, and 200 distinct texts rule out a
    // duplicate that hides a lost link.
    EXPECT_EQ(stored.size(), 200);
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), 200);
}

TEST(InstanceE2eTest, KillingTheMainInstanceDuringABurstKeepsTheStoreIntact) {
    E2eHome home;
    QProcess* main = home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    bool killed = false;
    // The number of successes is ignored here, since starts caught by the kill may fail.
    burst(home, 120, 8, [&](int started) {
        // Launches are counted, so at 60 some of those starts can still be under way when the
        // signal lands. The flag permits one kill only: once QProcess has seen the end, its
        // process id is 0, and a kill with 0 would hit the test's own process group.
        if (!killed && started >= 60) {
            ::kill(static_cast<pid_t>(main->processId()), SIGKILL);
            killed = true;
        }
    });
    ASSERT_TRUE(killed);
    // Later starts found the stale socket and one of them became the new main instance.
    ASSERT_TRUE(home.waitForMainInstance());
    // Every acknowledged link is in the intake or stored; the new main instance empties the
    // intake.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            Database db(home.databaseFile());
            return intake_store::all(db).empty();
        },
        std::chrono::seconds(20)));

    Database db(home.databaseFile());
    // SQLite answers this with a single row "ok" when it finds nothing wrong, and otherwise with
    // rows that describe the damage.
    Statement check = db.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
    const QStringList stored = home.storedUrls();
    // How many links get through depends on which starts the kill caught, so only a lower bound is
    // set: more than half of the 120.
    EXPECT_GT(stored.size(), 60);
    // A link that was in the intake at the kill must not appear twice after the new main instance
    // has emptied it.
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
    for (const QString& url : stored) {
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://example.org/burst/")))
            << url.toStdString();
    }
}

}  // namespace
}  // namespace fw::test
