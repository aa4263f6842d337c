/*
 * Scans the text for every width-by-height pair and keeps the largest product, so "16x16 32 X 32"
 * gives 1024. Absent text and text without a pair both give 0.
 */
#include "intents/parse_size.h"

#include <QRegularExpression>

#include <limits>

namespace fw {

std::int64_t parseSize(const std::optional<QString>& text) {
    if (!text) {
        return 0;
    }
    static const QRegularExpression pattern(QStringLiteral(R"(([0-9]+)\s*x\s*([0-9]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t largest = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(*text)) {
        bool widthOk = false;
        bool heightOk = false;
        const std::int64_t width = match.capturedView(1).toLongLong(&widthOk);
        const std::int64_t height = match.capturedView(2).toLongLong(&heightOk);
        std::int64_t area = 0;
        // The conversions are tested first, so the multiplication runs only on two valid numbers.
        if (!widthOk || !heightOk || __builtin_mul_overflow(width, height, &area)) {
            // Digits beyond 64 bits; zero stays zero.
            const bool zero = (widthOk && width == 0) || (heightOk && height == 0);
            // With twenty nines as the other side, "0x999..." gives 0 and "2x999..." gives kMax.
            area = zero ? 0 : kMax;
        }
        largest = std::max(largest, area);
    }
    return largest;
}

}  // namespace fw
