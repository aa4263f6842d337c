// The native-messaging host's framing on real pipes, and what it hands over for each action.

#include "launcher/native_messaging.h"
#include "launcher/unique_fd.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace fw::native_messaging {
namespace {

struct Frame {
    std::string bytes;  // written, then the writing end closes
    ReadResult result;
    std::string message;
    std::uint32_t announced;
};

// Copies the four bytes of the length as they lie in memory, which is the machine's own byte order
// and the one the framing uses.
std::string header(std::uint32_t length) {
    return std::string(reinterpret_cast<const char*>(&length), sizeof(length));
}

TEST(NativeMessagingTest, FramesAreReadByTheirLengthAndBrokenOrOversizedOnesAreTold) {
    // Nothing at all before the pipe closes is a normal end, but three of the four header bytes
    // are a broken frame with no length to tell. Five bytes announced and two sent is broken too,
    // yet the 5 is still reported. A message of exactly kMaxMessage passes, and one byte more is
    // refused on the header alone, with no body sent.
    const Frame cases[] = {
        {"", ReadResult::end, "", 0},
        {header(2) + "{}", ReadResult::message, "{}", 2},
        {header(0), ReadResult::message, "", 0},
        {header(2).substr(0, 3), ReadResult::broken, "", 0},
        {header(5) + "{}", ReadResult::broken, "", 5},
        {header(kMaxMessage) + std::string(kMaxMessage, ' '), ReadResult::message,
         std::string(kMaxMessage, ' '), kMaxMessage},
        {header(kMaxMessage + 1), ReadResult::tooLarge, "", kMaxMessage + 1},
        {header(0xFFFFFFFFu), ReadResult::tooLarge, "", 0xFFFFFFFFu},
    };
    for (const Frame& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        UniqueFd reading(fds[0]);
        UniqueFd writing(fds[1]);
        // A writer of its own: a full frame is larger than a pipe holds.
        std::thread writer([&]() {
            std::size_t sent = 0;
            while (sent < c.bytes.size()) {
                const ssize_t n =
                    ::write(writing.get(), c.bytes.data() + sent, c.bytes.size() - sent);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            // Closing the writing end is what lets the reader see the end of the data; without it
            // the cut-off frames would leave readMessage waiting forever.
            writing.reset();
        });
        std::string message;
        std::uint32_t announced = 0;
        const ReadResult result = readMessage(reading.get(), message, announced);
        // The thread uses variables of this round by reference and must be joined before they go.
        // No ASSERT may stand between its start and this line, since leaving early would destroy a
        // running thread and terminate the program.
        writer.join();
        EXPECT_EQ(result, c.result);
        if (result == ReadResult::message) {
            EXPECT_EQ(message, c.message);
        }
        if (result != ReadResult::end) {
            EXPECT_EQ(announced, c.announced);
        }
    }
}

TEST(NativeMessagingTest, AnAnswerIsFramedInTheMachinesByteOrder) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd reading(fds[0]);
    UniqueFd writing(fds[1]);
    // This frame is small enough to fit in the pipe, so it needs no writer thread.
    ASSERT_TRUE(writeMessage(writing.get(), encodeAnswer(std::string("a \"quoted\" reason"))));
    writing.reset();
    std::string message;
    std::uint32_t announced = 0;
    ASSERT_EQ(readMessage(reading.get(), message, announced), ReadResult::message);
    EXPECT_EQ(message, R"({"stored":false,"error":"a \"quoted\" reason"})");
    EXPECT_EQ(encodeAnswer(std::nullopt), R"({"stored":true})");
}

// "ask" travels as a forkwise:ask address, which the main instance alone turns into a window.
TEST(NativeMessagingTest, AnAskIsHandedOverAsAForkwiseAskAddress) {
    std::string error;
    const auto open = parseRequest(R"({"url":"https://example.org/a?b=c&d#e"})", error);
    ASSERT_TRUE(open) << error;
    EXPECT_EQ(argumentFor(*open), "https://example.org/a?b=c&d#e");
    const auto ask = parseRequest(
        R"( {"action" : "ask", "url":"https://example.org/a?b=c&d#e \u00e9"} )", error);
    ASSERT_TRUE(ask) << error;
    EXPECT_EQ(argumentFor(*ask),
              "forkwise:ask?url=https%3A%2F%2Fexample.org%2Fa%3Fb%3Dc%26d%23e%20%C3%A9");
    // Strict parsing: a repeated field, text after the object and half of a surrogate pair are
    // each refused.
    EXPECT_FALSE(parseRequest(R"({"url":"https://a.example/","url":"https://b.example/"})", error));
    EXPECT_EQ(error, R"(the field "url" is given twice)");
    EXPECT_FALSE(parseRequest(R"({"url":"https://a.example/"} x)", error));
    EXPECT_FALSE(parseRequest(R"({"url":"\ud800"})", error));
}

}  // namespace
}  // namespace fw::native_messaging
