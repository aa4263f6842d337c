#pragma once

#include <QString>

namespace fw {

// The query of the links' word index (URLIntentSearch) for the text a user typed: each word of
// the text as a word prefix, all of them required. A word is a run of letters, digits and marks,
// as the index splits them; each is written as a quoted string, so nothing typed (quotes,
// asterisks, NEAR, column names, parentheses) can act as query syntax. Empty when the text holds
// no word: then nothing is searched for.
QString linkSearchQuery(const QString& text);

}  // namespace fw
