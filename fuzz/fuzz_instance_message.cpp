// Bytes from a peer on the instance socket: the frame header, the payload the main instance
// decodes, and the reply the launcher reads back. None may crash; a decoded message is one of
// the three kinds, and forwarded arguments are texts.

#include "app/single_instance.h"
#include "launcher/instance_protocol.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fw;
    const QByteArray input = fuzz::bytes(data, size);
    if (input.size() >= static_cast<qsizetype>(instance::kHeaderSize)) {
        std::uint32_t length = 0;
        std::uint8_t version = 0;
        instance::parseHeader(input.constData(), length, &version);
    }
    const InstanceMessage message = decodeInstanceMessage(input);
    fuzz::require(!(message.refusal && message.windowMessage), "a message of two kinds");
    if (!message.refusal && !message.windowMessage) {
        for (const QString& arg : message.arguments.args) {
            fuzz::require(arg.isValidUtf16(), "an argument with half a surrogate pair");
        }
    }
    instance::Reply reply;
    std::string error;
    instance::parseReply(std::string_view(input.constData(), input.size()), reply, error);
    return 0;
}
