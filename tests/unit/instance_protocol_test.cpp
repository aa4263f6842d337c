/*
 * Checks the wire format that a program and the main instance speak over the instance socket, then
 * the client's forward() against a real listener. The encoding tests call the functions directly
 * on strings, including broken ones. The forwarding tests first point XDG_RUNTIME_DIR at a
 * temporary folder, so that client and listener meet at a socket of the test's own, and put the
 * old value back at the end. FakeInstance answers one connection on its own thread while forward()
 * runs on the test's thread.
 */
#include "launcher/instance_protocol.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace fw::instance {
namespace {

using namespace std::chrono_literals;

TEST(InstanceProtocolTest, HeadersOfKnownVersionsParseAndOthersAreRefused) {
    for (const std::uint8_t version : {kOldestVersion, kVersion}) {
        const std::string framed = frame("[]", version);
        // The length in the header counts the payload alone: "[]" gives 2, although the header
        // adds seven bytes before it.
        std::uint32_t length = 0;
        std::uint8_t parsed = 0;
        ASSERT_TRUE(parseHeader(framed.data(), length, &parsed));
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(parsed, version);
    }
    const struct {
        const char* name;
        // The explicit size of 7 is needed because the headers hold zero bytes: built from the
        // literal alone, the string would end at the first one, and parseHeader would read past
        // its contents.
        std::string header;
    } refused[] = {
        {"wrong magic", std::string("XW\x02\0\0\0\0", 7)},
        {"version 0", std::string("FW\x00\0\0\0\0", 7)},
        {"a newer version", std::string("FW\x03\0\0\0\0", 7)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::uint32_t length = 0;
        EXPECT_FALSE(parseHeader(c.header.data(), length));
    }
}

TEST(InstanceProtocolTest, ArgumentsAreEncodedAsValidJsonWhateverTheirBytes) {
    // Bytes that are not valid UTF-8 each become one U+FFFD (EF BF BD): the two bytes C0 AF give
    // two, the three of ED A0 80 give three. Literals are split after some hex escapes because a
    // following "b" would be read as another hex digit.
    const struct {
        const char* name;
        std::string arg;
        std::string json;
    } cases[] = {
        {"plain", "https://example.org/", R"(["https://example.org/"])"},
        {"quote and backslash", "a\"b\\c", R"(["a\"b\\c"])"},
        {"control characters", "a\nb\x01", R"(["a\u000ab\u0001"])"},
        {"invalid UTF-8",
         "a\xff"
         "b",
         "[\"a\xEF\xBF\xBD"
         "b\"]"},
        {"overlong encoding", "\xC0\xAF", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {"encoded surrogate", "\xED\xA0\x80", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {"valid multi-byte", "\xC3\xA9\xF0\x9F\x98\x80", "[\"\xC3\xA9\xF0\x9F\x98\x80\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeArguments({c.arg}), c.json);
    }
    EXPECT_EQ(encodeArgumentsMessage({"x"}, 42), R"({"arguments":["x"],"deadline":42})");
    // The opener goes through the same escaping as the arguments, and its key is left out
    // altogether when none is given, as in the line above.
    EXPECT_EQ(encodeArgumentsMessage({"x"}, 42, "Mail \"Pro\"\n\xff"),
              "{\"arguments\":[\"x\"],\"deadline\":42,\"opener\":\"Mail "
              "\\\"Pro\\\"\\u000a\xef\xbf\xbd\"}");
}

TEST(InstanceProtocolTest, LoneSurrogateEscapesAreFound) {
    const struct {
        std::string json;
        bool lone;
    } cases[] = {
        {R"(["\ud83d\ude00"])", false},  // a pair
        {R"(["\ud800"])", true},
        {R"(["\udc00"])", true},
        {R"(["\ud800x"])", true},
        {R"(["\ud800\u0041"])", true},
        {R"(["\\ud800"])", false},  // an escaped backslash, then
                                    // plain text
        {R"(["\u00e9"])", false},
        {R"({"ud800":1})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(hasLoneSurrogateEscape(c.json), c.lone);
    }
}

TEST(InstanceProtocolTest, RepliesRoundTripAndMalformedOnesAreRefused) {
    Reply reply;
    std::string error;
    ASSERT_TRUE(parseReply(encodeReply({true, "", {0, 2}}), reply, error)) << error;
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.discarded, (std::vector<std::size_t>{0, 2}));
    ASSERT_TRUE(parseReply(encodeReply({false, "store \"x\"\nbroken", {}}), reply, error));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "store \"x\"\nbroken");
    // Unknown keys are skipped, nested values included, so an instance may add fields to its reply
    // without breaking older clients.
    ASSERT_TRUE(parseReply(R"({"ok":true,"later":{"a":[1,"b",null]}})", reply, error));
    EXPECT_TRUE(reply.ok);
    // The whole text has to be one object with a boolean "ok": a cut-off object, text after the
    // closing brace, a negative index and a lone surrogate each make the reply unreadable.
    for (const char* bad :
         {"", "[]", "{}", R"({"ok":1})", R"({"ok":true)", R"({"ok":true,"discarded":[-1]})",
          R"({"ok":true} x)", R"({"ok":false,"error":"\ud800"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseReply(bad, reply, error));
    }
}

TEST(InstanceProtocolTest, ConsoleTextsShowControlCharacters) {
    // An escape byte printed raw would start a terminal sequence. In the multi-byte case, U+009F
    // is the last C1 control and is escaped, while U+00A0 right after it stays; a lead byte with
    // nothing behind it, at the end, is passed on unchanged.
    EXPECT_EQ(escapeControlCharacters("a\nb\tc\r\x1b[0m\x7f"), "a\\nb\\tc\\r\\x1B[0m\\x7F");
    // C1 controls and the line separators, as the main instance writes them.
    EXPECT_EQ(escapeControlCharacters("\xC2\x85|\xC2\x9F|\xC2\xA0|\xE2\x80\xA8\xE2\x80\xA9|\xC2"),
              "\\x85|\\x9F|\xC2\xA0|\\u2028\\u2029|\xC2");
    EXPECT_EQ(escapeControlCharacters("https://example.org/\xC3\xA9"),
              "https://example.org/\xC3\xA9");
}

// A listener in a private runtime folder that serves one connection with `serve`.
class FakeInstance {
public:
    // The socket is bound and listening before the constructor returns, so a forward() that
    // follows finds it even if the thread has not reached accept() yet.
    explicit FakeInstance(std::function<void(int)> serve) {
        m_runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8().constData(), 1);
        std::string error;
        // Has to come before bind(), which does not create missing folders.
        EXPECT_TRUE(ensureSocketDirectory(error)) << error;
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath();
        // Copies the terminator too. Path and terminator must fit into sun_path, 108 bytes on
        // Linux, so the temporary folder's path has to be short.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
        m_thread = std::thread([this, serve = std::move(serve)]() {
            const int peer = ::accept(m_fd, nullptr, nullptr);
            if (peer >= 0) {
                serve(peer);
                ::close(peer);
            }
        });
    }
    // shutdown() wakes a thread still waiting in accept(), so that join() returns even when no
    // client ever connected. The descriptor is closed only after the join, since the thread uses
    // it until then.
    ~FakeInstance() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }

private:
    QTemporaryDir m_dir;
    std::string m_runtime;
    // Set before the thread starts and only read while it runs, so it needs no lock.
    int m_fd = -1;
    std::thread m_thread;
};

// Takes the client's message off the socket, so that closing afterwards ends the connection in the
// normal way instead of resetting it. One recv() is enough for the short messages of these tests.
void readMessage(int fd) {
    char buffer[4096];
    ::recv(fd, buffer, sizeof(buffer), 0);
}

// MSG_NOSIGNAL turns writing to a client that has gone into an error; the SIGPIPE raised otherwise
// would end the whole test process.
void sendAll(int fd, const std::string& data) {
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

TEST(InstanceProtocolTest, ForwardSaysWhyWhenTheInstanceDoesNotAcknowledge) {
    const struct {
        const char* name;
        std::function<void(int)> serve;
        std::chrono::milliseconds timeout;
        // Only a part of the error text, looked up with find().
        std::string expected;
    } cases[] = {
        {"a refusal with its reason",
         [](int fd) {
             readMessage(fd);
             sendAll(fd, frame(encodeReply({false, "the store is locked", {}})));
         },
         5s, "the store is locked"},
        {"a peer that closes early", [](int fd) { readMessage(fd); }, 5s,
         "closed the connection without an acknowledgement"},
        // Closed with the message unread: the connection is reset, which is no time-out.
        {"a reset connection", [](int) { std::this_thread::sleep_for(300ms); }, 5s,
         "broke the connection"},
        {"a sub-second timeout",
         [](int fd) {
             readMessage(fd);
             // Outlasts the client's 250 ms while the connection stays open, so the client meets
             // silence and not a close.
             std::this_thread::sleep_for(600ms);
         },
         250ms, "within 0.25 s"},
        {"a reply over the limit",
         [](int fd) {
             readMessage(fd);
             std::string header = frame("");
             // Overwrites the length of an empty frame, bytes 3 to 6, most significant byte first.
             // No body follows, so the client has to refuse on the header alone.
             const std::uint32_t length = kMaxReply + 1;
             for (int i = 0; i < 4; ++i) {
                 header[3 + i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
             }
             sendAll(fd, header);
         },
         5s, "not a forkwise reply"},
        {"an old instance's refusal",
         [](int fd) {
             readMessage(fd);
             // Framed as version 1, whose payload is expected in the error as it stands instead of
             // being parsed as a reply.
             sendAll(fd, frame("{\"ok\":false}", 1));
         },
         5s, "{\"ok\":false}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one case: its destructor waits for the serving thread and restores the
        // environment before the next case sets it again.
        FakeInstance fake(c.serve);
        std::string error;
        EXPECT_EQ(forward(encodeArgumentsMessage({"https://example.org/"}, 0), error, c.timeout),
                  ForwardResult::failed);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(InstanceProtocolTest, ForwardReturnsTheDiscardedIndexes) {
    FakeInstance fake([](int fd) {
        readMessage(fd);
        sendAll(fd, frame(encodeReply({true, "", {1}})));
    });
    std::string error;
    Reply reply;
    ASSERT_EQ(forward("[]", error, kReplyTimeout, &reply), ForwardResult::delivered) << error;
    // The index comes back as the instance sent it, though the message forwarded here holds no
    // arguments.
    EXPECT_EQ(reply.discarded, std::vector<std::size_t>{1});
}

// Only a private folder of this user is used: the socket in a symlinked folder or in another
// user's folder is never connected to, and a missing folder means nobody listens.
TEST(InstanceProtocolTest, OnlyAPrivateFolderOfThisUserIsUsed) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    const std::string folder = root + "/forkwise";
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // A listener that would take whatever reaches it.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With "forkwise" linked to this folder, the client's socket path would lead to this listener,
    // so following the link would show as a connection.
    const std::string listenerPath = elsewhere + "/instance";
    std::memcpy(address.sun_path, listenerPath.c_str(), listenerPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const bool asRoot = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<void()> make;
        ForwardResult expected;
        const char* reason;
    } cases[] = {
        {"no folder", [] {}, ForwardResult::noInstance, ""},
        {"a symlink to a folder of ours",
         [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0); }, ForwardResult::failed,
         "is a symbolic link"},
        {"a folder of ours that others may enter",
         [&] { ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0); }, ForwardResult::noInstance, ""},
        {"a folder of another user",
         [&] {
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         asRoot ? ForwardResult::failed : ForwardResult::noInstance,
         asRoot ? "is not a folder of this user" : ""},
    };
    for (const auto& c : cases) {
        // Clears what the case before left: unlink() removes a symlink, rmdir() an empty folder,
        // and whichever does not apply simply fails.
        SCOPED_TRACE(c.name);
        ::unlink(folder.c_str());
        ::rmdir(folder.c_str());
        if (std::string(c.name) == "a folder of another user" && !asRoot) {
            continue;  // giving a folder away needs root
        }
        c.make();
        std::string error;
        EXPECT_EQ(forward("[]", error, 1s), c.expected) << error;
        // An empty reason is found in any text, so the cases without one check the result alone.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        struct stat info {};
        // A folder that exists after a noInstance result must be closed to others: the one made
        // with 0755 has been narrowed to 0700.
        if (c.expected == ForwardResult::noInstance && ::lstat(folder.c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0700u) << std::oct << info.st_mode;
        }
    }
    // Nothing ever reached the listener.
    pollfd pending{listener, POLLIN, 0};
    // A connection would wait in the backlog and make the listener readable although nobody
    // accepts; a zero time-out makes poll() report that at once.
    EXPECT_EQ(::poll(&pending, 1, 0), 0);
    ::close(listener);
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace fw::instance
