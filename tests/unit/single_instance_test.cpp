// The main instance's end of the instance socket, with real peers on real sockets: how it copes
// with messages in pieces, replies that do not fit the socket, peers that leave or stall, and
// programs that are not ours.

#include "app/single_instance.h"
#include "launcher/unique_fd.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fw {
namespace {

using test::processEventsUntil;

// What a peer received: the frame's version and payload, or how far it got.
struct Received {
    bool whole = false;  // a complete frame
    std::uint8_t version = 0;
    std::string payload;
    std::size_t bytes = 0;  // everything read, header included
};

// A peer of the main instance in this test process: a non-blocking client socket, so that
// the event loop that serves the instance runs while the peer waits.
class Peer {
public:
    Peer() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = instance::socketPath();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_connected =
            ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }

    bool connected() const { return m_connected; }

    bool send(const std::string& bytes) {
        return ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Sends `bytes` and waits until the instance has read them all.
    bool sendAndWaitTaken(const std::string& bytes) {
        return send(bytes) && processEventsUntil([this] {
                   int unread = 0;
                   return ::ioctl(m_fd.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
               });
    }

    // Reads until a whole frame has arrived, the connection ends, or `timeout` passes; at most
    // `chunk` bytes per read, so that a big reply comes in many pieces.
    Received receive(std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     std::size_t chunk = std::size_t{64} * 1024) {
        std::vector<char> buffer(chunk);
        bool ended = false;
        processEventsUntil(
            [&] {
                for (;;) {
                    const ssize_t n = ::recv(m_fd.get(), buffer.data(), buffer.size(), 0);
                    if (n > 0) {
                        m_in.append(buffer.data(), static_cast<std::size_t>(n));
                        continue;
                    }
                    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    break;
                }
                return ended || frameComplete();
            },
            timeout);
        Received received;
        received.bytes = m_in.size();
        received.whole = frameComplete();
        if (received.whole) {
            received.version = static_cast<std::uint8_t>(m_in[2]);
            received.payload = m_in.substr(instance::kHeaderSize);
        }
        return received;
    }

    // Whether the instance has closed the connection, whatever it sent is still unread.
    bool waitUntilHungUp(std::chrono::milliseconds timeout) {
        return processEventsUntil(
            [this] {
                pollfd hangUp{m_fd.get(), POLLRDHUP, 0};
                return ::poll(&hangUp, 1, 0) == 1 && (hangUp.revents & (POLLRDHUP | POLLHUP));
            },
            timeout);
    }

    // Whether the instance has closed the connection (after everything it sent was read).
    bool closedByInstance() {
        return processEventsUntil([this] {
            char byte = 0;
            const ssize_t n = ::recv(m_fd.get(), &byte, 1, 0);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }

    void close() { m_fd.reset(); }

private:
    bool frameComplete() const {
        std::uint32_t length = 0;
        return m_in.size() >= instance::kHeaderSize && instance::parseHeader(m_in.data(), length) &&
               m_in.size() == instance::kHeaderSize + length;
    }

    UniqueFd m_fd;
    bool m_connected = false;
    std::string m_in;
};

// Warnings of the instance, collected while the fixture lives.
QStringList* s_warnings = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && s_warnings) {
        s_warnings->append(message);
    }
}

std::string argumentsFrame(const std::vector<std::string>& args) {
    return instance::frame(instance::encodeArgumentsMessage(args, instance::monotonicMs() + 5000));
}

class SingleInstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(instance::ensureSocketDirectory(error)) << error;
        s_warnings = &m_warnings;
        m_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void TearDown() override {
        qInstallMessageHandler(m_previousHandler);
        s_warnings = nullptr;
    }

    // A server whose handler keeps every later start's arguments and reply for the test.
    void listen() {
        m_server = std::make_unique<SingleInstanceServer>();
        QString error;
        ASSERT_TRUE(m_server->listen(&error)) << error.toStdString();
        m_server->setArgumentsHandler([this](const ForwardedArguments& args, ReplyToSender reply) {
            m_received.push_back(args);
            m_replies.push_back(std::move(reply));
        });
    }

    bool waitForArguments(std::size_t count) {
        return processEventsUntil([&] { return m_received.size() >= count; });
    }

    // One later start taken and answered as usual: the checks of a test build then have seen
    // every kind of object of this path while they could still open files for it.
    void takeOneStart() {
        Peer first;
        ASSERT_TRUE(first.send(argumentsFrame({"https://example.org/first"})));
        ASSERT_TRUE(waitForArguments(m_received.size() + 1));
        m_replies.back()({true, {}, {}});
        ASSERT_TRUE(first.receive().whole);
    }

    test::TempHome m_home;
    std::unique_ptr<SingleInstanceServer> m_server;
    std::vector<ForwardedArguments> m_received;
    std::vector<ReplyToSender> m_replies;
    QStringList m_warnings;
    QtMessageHandler m_previousHandler = nullptr;
};

// What one socket of this machine takes before a writer has to wait for its reader.
std::size_t socketBufferSize() {
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM, 0));
    int size = 0;
    socklen_t length = sizeof(size);
    ::getsockopt(probe.get(), SOL_SOCKET, SO_SNDBUF, &size, &length);
    return static_cast<std::size_t>(size);
}

// While it lives no new descriptor is to be had: the lowest free one is taken, and none above
// it is allowed.
class NoDescriptorFree {
public:
    NoDescriptorFree() : m_lowest(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        rlimit none{};
        m_active = m_lowest.valid() && ::getrlimit(RLIMIT_NOFILE, &m_usual) == 0;
        none = m_usual;
        none.rlim_cur = static_cast<rlim_t>(m_lowest.get()) + 1;
        m_active = m_active && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoDescriptorFree() { end(); }
    NoDescriptorFree(const NoDescriptorFree&) = delete;
    NoDescriptorFree& operator=(const NoDescriptorFree&) = delete;

    bool active() const { return m_active; }
    void end() {
        if (m_active) {
            ::setrlimit(RLIMIT_NOFILE, &m_usual);
            m_active = false;
        }
        m_lowest.reset();
    }

private:
    UniqueFd m_lowest;
    rlimit m_usual{};
    bool m_active = false;
};

// A reply of many discarded indexes, about `bytes` long.
instance::Reply replyOfSize(std::size_t bytes) {
    instance::Reply reply{true, {}, {}};
    // Each index of seven digits takes eight bytes with its comma.
    for (std::size_t i = 0; i < bytes / 8; ++i) {
        reply.discarded.push_back(1000000 + i % 9000000);
    }
    return reply;
}

TEST_F(SingleInstanceServerTest, AMessageInSmallPiecesIsReadWhole) {
    listen();
    const std::string message = argumentsFrame({"https://example.org/pieces", "--flag"});
    // Where the message is cut: inside the header, at its end, inside the payload.
    const std::vector<std::vector<std::size_t>> cuts = {
        {1},
        {2, 6},
        {instance::kHeaderSize},
        {instance::kHeaderSize + 1, instance::kHeaderSize + 10},
        {3, instance::kHeaderSize, message.size() - 1},
    };
    for (const auto& at : cuts) {
        SCOPED_TRACE(::testing::PrintToString(at));
        Peer peer;
        ASSERT_TRUE(peer.connected());
        const std::size_t before = m_received.size();
        std::size_t from = 0;
        for (const std::size_t to : at) {
            ASSERT_TRUE(peer.sendAndWaitTaken(message.substr(from, to - from)));
            // Nothing is handed on before the message is whole.
            test::drainEvents();
            EXPECT_EQ(m_received.size(), before);
            from = to;
        }
        ASSERT_TRUE(peer.sendAndWaitTaken(message.substr(from)));
        ASSERT_TRUE(waitForArguments(before + 1));
        EXPECT_EQ(m_received.back().args, (QStringList{"https://example.org/pieces", "--flag"}));
        EXPECT_EQ(m_received.back().sender, QStringLiteral("pid %1").arg(::getpid()));
        m_replies.back()({true, {}, {1}});
        const Received reply = peer.receive();
        ASSERT_TRUE(reply.whole);
        instance::Reply parsed;
        std::string error;
        ASSERT_TRUE(instance::parseReply(reply.payload, parsed, error)) << error;
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.discarded, std::vector<std::size_t>{1});
    }
    EXPECT_EQ(m_received.size(), cuts.size());
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(SingleInstanceServerTest, AReplyLargerThanTheSocketBufferReachesASlowReader) {
    listen();
    Peer slow;
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.sendAndWaitTaken(argumentsFrame({"https://example.org/slow"})));
    ASSERT_TRUE(waitForArguments(1));
    // Several socket buffers of discarded indexes, still under what a launcher accepts.
    const instance::Reply big =
        replyOfSize(std::min<std::size_t>(3 * socketBufferSize(), instance::kMaxReply - 64));
    const std::string expected = instance::encodeReply(big);
    ASSERT_GT(expected.size(), socketBufferSize());
    ASSERT_LE(expected.size(), instance::kMaxReply);
    // The reply is handed over at once although the peer reads nothing yet.
    m_replies[0](big);

    // Meanwhile the instance serves others.
    Peer other;
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.sendAndWaitTaken(argumentsFrame({"https://example.org/other"})));
    ASSERT_TRUE(waitForArguments(2));
    m_replies[1]({true, {}, {}});
    EXPECT_TRUE(other.receive().whole);

    // The slow peer reads in small pieces and gets all of it.
    const Received received = slow.receive(std::chrono::seconds(30), 4096);
    ASSERT_TRUE(received.whole) << received.bytes << " bytes of "
                                << expected.size() + instance::kHeaderSize;
    EXPECT_EQ(received.payload, expected);
    EXPECT_TRUE(slow.closedByInstance());
}

TEST_F(SingleInstanceServerTest, APeerThatLeavesIsNoErrorAndTheInstanceGoesOn) {
    listen();
    const std::string message = argumentsFrame({"https://example.org/left"});
    // Gone before its reply: answering it later must neither fail nor end the process (a
    // write to a closed socket raises SIGPIPE unless told not to).
    {
        Peer peer;
        ASSERT_TRUE(peer.sendAndWaitTaken(message));
        ASSERT_TRUE(waitForArguments(1));
        peer.close();
    }
    m_replies[0]({true, {}, {}});
    // Gone in the middle of its message, or of the header.
    for (const std::size_t cut : {std::size_t{3}, message.size() / 2}) {
        Peer peer;
        ASSERT_TRUE(peer.sendAndWaitTaken(message.substr(0, cut)));
        peer.close();
    }
    test::drainEvents();
    // A reply given twice goes out once; the second call is ignored.
    Peer next;
    ASSERT_TRUE(next.sendAndWaitTaken(message));
    ASSERT_TRUE(waitForArguments(2));
    m_replies[1]({true, {}, {}});
    m_replies[1]({false, "late", {}});
    const Received reply = next.receive();
    ASSERT_TRUE(reply.whole);
    EXPECT_EQ(reply.payload, instance::encodeReply({true, {}, {}}));
    EXPECT_TRUE(next.closedByInstance());
    // The server may go while a handler still holds a reply.
    Peer pending;
    ASSERT_TRUE(pending.sendAndWaitTaken(message));
    ASSERT_TRUE(waitForArguments(3));
    m_server.reset();
    m_replies[2]({true, {}, {}});
    EXPECT_TRUE(pending.closedByInstance());
    EXPECT_EQ(m_received.size(), 3u);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// With every descriptor in use, a later start's connection waits in the socket's queue: the
// server rests (trying again at once would keep a processor busy), says so once, and takes the
// connection when a descriptor is free again.
TEST_F(SingleInstanceServerTest, WithNoDescriptorFreeTheServerRestsAndTakesTheConnectionLater) {
    listen();
    ASSERT_NO_FATAL_FAILURE(takeOneStart());
    Peer peer;  // its socket is made while descriptors are still to be had
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(argumentsFrame({"https://example.org/later"})));

    NoDescriptorFree none;
    ASSERT_TRUE(none.active());
    const auto threadCpuMs = []() {
        timespec used{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return static_cast<double>(used.tv_sec) * 1000.0 + static_cast<double>(used.tv_nsec) / 1e6;
    };
    const double cpuBefore = threadCpuMs();
    processEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    const double cpuUsed = threadCpuMs() - cpuBefore;
    none.end();
    EXPECT_LT(cpuUsed, 250.0) << "the event loop kept trying to accept";
    EXPECT_EQ(m_received.size(), 1U);

    ASSERT_TRUE(waitForArguments(2));
    EXPECT_EQ(m_received[1].args, QStringList{"https://example.org/later"});
    m_replies[1]({true, {}, {}});
    EXPECT_TRUE(peer.receive().whole);
    ASSERT_EQ(m_warnings.size(), 1) << m_warnings.join('\n').toStdString();
    EXPECT_TRUE(m_warnings[0].startsWith("No descriptor is free")) << m_warnings[0].toStdString();
}

TEST_F(SingleInstanceServerTest, WhatAnotherProgramSendsIsRefusedWithAReason) {
    listen();
    const auto header = [](std::uint8_t version, std::uint32_t length) {
        std::string bytes = {'F', 'W', static_cast<char>(version)};
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"another protocol", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "not a forkwise message"},
        {"a version from the future", header(9, 2) + "[]", "not a forkwise message"},
        {"too long", header(2, instance::kMaxPayload + 1), "over the limit"},
        {"an empty payload", header(2, 0), "not valid JSON"},
        {"binary", header(2, 4) + std::string("\xff\x00\xfe\x01", 4), "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        ASSERT_TRUE(peer.connected());
        // Not all of it is read: the header alone is enough to refuse.
        ASSERT_TRUE(peer.send(c.bytes));
        const Received reply = peer.receive();
        ASSERT_TRUE(reply.whole);
        EXPECT_EQ(reply.version, instance::kVersion);
        instance::Reply parsed;
        std::string error;
        ASSERT_TRUE(instance::parseReply(reply.payload, parsed, error)) << error;
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        EXPECT_TRUE(peer.closedByInstance());
    }
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(m_warnings.size(), static_cast<qsizetype>(std::size(cases)));
    // The instance still takes a sound message.
    Peer sound;
    ASSERT_TRUE(sound.sendAndWaitTaken(argumentsFrame({"https://example.org/sound"})));
    EXPECT_TRUE(waitForArguments(1));
}

TEST_F(SingleInstanceServerTest, StalledPeersAreRefusedOrDroppedAfterTheReplyTimeout) {
    listen();
    // One stops in the middle of its header.
    Peer stalled;
    ASSERT_TRUE(stalled.sendAndWaitTaken("FW"));
    // One never reads a reply bigger than the socket takes at once.
    Peer deaf;
    ASSERT_TRUE(deaf.sendAndWaitTaken(argumentsFrame({"https://example.org/deaf"})));
    ASSERT_TRUE(waitForArguments(1));
    const instance::Reply big = replyOfSize(2 * socketBufferSize());
    const std::size_t bigSize = instance::encodeReply(big).size() + instance::kHeaderSize;
    m_replies[0](big);

    const auto wait = instance::kReplyTimeout + std::chrono::seconds(5);
    const Received refusal = stalled.receive(wait);
    ASSERT_TRUE(refusal.whole);
    EXPECT_NE(refusal.payload.find("did not arrive within 5000 ms"), std::string::npos)
        << refusal.payload;
    // The deaf peer's time is up too: what it reads now ends before the reply does.
    ASSERT_TRUE(deaf.waitUntilHungUp(wait));
    const Received cut = deaf.receive(wait);
    EXPECT_FALSE(cut.whole);
    EXPECT_LT(cut.bytes, bigSize);
}

TEST_F(SingleInstanceServerTest, TheSocketIsPrivateReplacesAStaleOneAndGoesWithTheServer) {
    const std::string path = instance::socketPath();
    // A socket file left by an instance that crashed: nobody listens on it.
    {
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_FALSE(Peer().connected());
    // Even with a umask that lets everyone in, only this user may connect.
    const mode_t umask = ::umask(0);
    listen();
    ::umask(umask);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

    Peer peer;
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.sendAndWaitTaken(argumentsFrame({"https://example.org/new"})));
    ASSERT_TRUE(waitForArguments(1));

    m_server.reset();
    EXPECT_NE(::lstat(path.c_str(), &info), 0);
}

// A home deep enough that the socket's path does not fit an address: the instance still
// listens and a later start still reaches it, through the folder's descriptor.
TEST_F(SingleInstanceServerTest, ASocketPathTooLongForAnAddressIsStillUsed) {
    const QString deep = m_home.path() + QStringLiteral("/") + QString(120, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(deep));
    qputenv("XDG_RUNTIME_DIR", deep.toUtf8());
    std::string error;
    ASSERT_TRUE(instance::ensureSocketDirectory(error)) << error;
    ASSERT_GT(instance::socketPath().size(), sizeof(sockaddr_un::sun_path));
    listen();
    auto forwarded = std::async(std::launch::async, [] {
        std::string error;
        return instance::forward(instance::encodeArgumentsMessage({"https://example.org/deep"},
                                                                  instance::monotonicMs() + 5000),
                                 error);
    });
    ASSERT_TRUE(waitForArguments(1));
    EXPECT_EQ(m_received[0].args, QStringList{QStringLiteral("https://example.org/deep")});
    m_replies[0]({true, {}, {}});
    ASSERT_TRUE(processEventsUntil(
        [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(forwarded.get(), instance::ForwardResult::delivered);
    m_server.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(instance::socketPath())));
}

// A window hears what became of its message: taken, or why not. Without a handler nothing is
// taken, and the window is not told otherwise.
TEST_F(SingleInstanceServerTest, AWindowMessageIsAnsweredWithWhatBecameOfIt) {
    listen();
    const std::string message = instance::frame(
        R"({"method":"promptResult","args":{"windowId":4,"url":"https://example.org/"}})");
    const struct {
        const char* name;
        std::optional<instance::Reply> answer;
        std::string expected;
    } cases[] = {
        {"taken", instance::Reply{true, {}, {}}, R"({"ok":true})"},
        {"ignored", instance::Reply{false, "its window 4 is not open", {}},
         R"({"ok":false,"error":"its window 4 is not open"})"},
        {"no handler", std::nullopt,
         R"({"ok":false,"error":"this instance takes no window messages"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QJsonObject> seen;
        if (c.answer) {
            m_server->setWindowMessageHandler([&](const QJsonObject& object) {
                seen.push_back(object);
                return *c.answer;
            });
        } else {
            m_server->setWindowMessageHandler({});
        }
        Peer peer;
        ASSERT_TRUE(peer.connected());
        ASSERT_TRUE(peer.send(message));
        const Received reply = peer.receive();
        ASSERT_TRUE(reply.whole);
        EXPECT_EQ(reply.payload, c.expected);
        EXPECT_EQ(seen.size(), c.answer ? 1u : 0u);
    }
}

// A message over the limit is refused before it is read: the sender hears why, not that the
// instance did not take it in time.
TEST_F(SingleInstanceServerTest, AMessageOverTheLimitIsReportedAsSuch) {
    listen();
    auto forwarded = std::async(std::launch::async, [] {
        std::string error;
        instance::forward(std::string(instance::kMaxPayload + 1, ' '), error);
        return error;
    });
    ASSERT_TRUE(processEventsUntil(
        [&] { return forwarded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::string error = forwarded.get();
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
}

// Connections that never send a message hold descriptors until they time out. When none is
// left for a real start, the idle one that has waited longest gives way, and only that one.
TEST_F(SingleInstanceServerTest, WithNoDescriptorFreeTheOldestIdleConnectionGivesWay) {
    listen();
    ASSERT_NO_FATAL_FAILURE(takeOneStart());
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(idle.back()->connected());
    }
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));  // all accepted
    Peer peer;  // its socket is made while descriptors are still to be had
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.send(argumentsFrame({"https://example.org/real"})));

    NoDescriptorFree none;
    ASSERT_TRUE(none.active());
    const bool taken = waitForArguments(2);
    none.end();
    ASSERT_TRUE(taken);
    EXPECT_EQ(m_received[1].args, QStringList{"https://example.org/real"});
    // The oldest went first: a freed descriptor numbered above the limit takes nothing, so
    // one or two more may follow it, in order. The newest still waits for its message: no
    // connection was timed out.
    EXPECT_TRUE(idle.front()->waitUntilHungUp(std::chrono::seconds(1)));
    EXPECT_FALSE(idle.back()->waitUntilHungUp(std::chrono::milliseconds(0)));
    for (std::size_t i = 1; i < idle.size(); ++i) {
        if (idle[i]->waitUntilHungUp(std::chrono::milliseconds(0))) {
            EXPECT_TRUE(idle[i - 1]->waitUntilHungUp(std::chrono::milliseconds(0))) << i;
        }
    }
    m_replies[1]({true, {}, {}});
    EXPECT_TRUE(peer.receive().whole);
}

}  // namespace
}  // namespace fw
