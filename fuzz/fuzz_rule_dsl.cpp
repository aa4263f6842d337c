// Rule text from anywhere must never crash the parser, and text that parses must come back the
// same through the writer.

#include "support/rule_round_trip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto problem = fw::test::roundTripProblem(text)) {
        std::fprintf(stderr, "round trip failed: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
