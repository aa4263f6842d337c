#pragma once

#include "rules/rule.h"

#include <QString>

namespace fw {

// "# " + keyword + " " + the rest when `line` starts with the mark "# ", else keyword + " " +
// the line; leading whitespace of the line is dropped either way.
QString formatLine(const QString& line, const QString& keyword);

// A value in double quotes. The rule language has no way to write a double quote or a line
// break inside a value, so every double quote is doubled and every line feed becomes a pair of
// double quotes: the parser then rejects the text ("Invalid condition", "Unknown action")
// instead of reading it back as a different rule.
QString quoteDslValue(const QString& value);

}  // namespace fw
