#include "intents/link_search.h"

#include <QStringList>

namespace fw {

namespace {
bool isWordPart(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}
}  // namespace

QString linkSearchQuery(const QString& text) {
    QStringList words;
    QString word;
    const auto endWord = [&]() {
        if (!word.isEmpty()) {
            // A word holds no quote; doubling them would keep even one inside the string.
            words.append(u'"' + word.replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\"*"));
            word.clear();
        }
    };
    for (const char32_t c : text.toUcs4()) {
        if (isWordPart(c)) {
            word += QString::fromUcs4(&c, 1);
        } else {
            endWord();
        }
    }
    endWord();
    return words.join(u' ');
}

}  // namespace fw
