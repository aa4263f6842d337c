// Messages from a browser extension to forkwise-native-host: whatever JSON arrives, reading it
// never crashes, and what a read request hands on is the link itself or a forkwise:ask
// address whose link part is fully escaped.

#include "launcher/native_messaging.h"

#include "fuzz_support.h"

#include <cctype>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fw::native_messaging;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<Request> request = parseRequest(text, error);
    if (!request) {
        fw::fuzz::require(!error.empty(), "a refused message says why");
        return 0;
    }
    const std::string argument = argumentFor(*request);
    if (request->action == Request::Action::open) {
        fw::fuzz::require(argument == request->url, "an opened link is handed on unchanged");
        return 0;
    }
    const std::string prefix = "forkwise:ask?url=";
    fw::fuzz::require(argument.compare(0, prefix.size(), prefix) == 0, "an ask is an address");
    for (std::size_t i = prefix.size(); i < argument.size(); ++i) {
        const char c = argument[i];
        fw::fuzz::require(
            std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~%", c) != nullptr,
            "the asked link is escaped");
    }
    return 0;
}
