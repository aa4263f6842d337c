#pragma once

#include <QString>

// What the desktop entries that registration and the login start write have in common.

namespace fw {

// An XDG base folder from its variable, or the default below the home folder when unset.
QString xdgFolder(const char* name, const char* fallbackBelowHome);

// The key file's own escaping of a string value.
QString escapeKeyFileValue(const QString& value);

// Whether `path` can stand in an Exec line as it is: it holds none of the characters that the
// desktop-entry rules reserve, nor what openers that split the line at blanks and expand
// patterns would trip over.
bool isPlainExecPath(const QString& path);

// The program's word of an Exec line: the path itself when plain, else quoted by the
// desktop-entry rules; a literal percent sign is written twice there.
QString execProgramWord(const QString& programPath);

}  // namespace fw
