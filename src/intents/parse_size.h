#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace fw {

// The largest area among the width-by-height pairs ("16x16 32 X 32") in `text`; 0 without any.
// Areas too large for 64 bits count as the largest possible.
std::int64_t parseSize(const std::optional<QString>& text);

}  // namespace fw
