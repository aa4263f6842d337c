#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// Starts a program that outlives us and is not watched (a browser). posix_spawn rather than
// QProcess::startDetached: the latter forks twice and waits on the middle child, which cost
// several milliseconds on every click. The child's exit status is collected in the background
// so that no zombie stays behind. False, with the reason, when the program cannot be started.
bool startDetachedProcess(const QStringList& argv, QString* error);

}  // namespace fw
