#pragma once

#include <QStringList>
#include <QTextStream>

namespace fw::cli {

// `forkwisectl browsers [--json]` and
// `forkwisectl browsers open NAME [--profile P] [--profile-manager] [URL...]`.
int browsersCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// `forkwisectl register` and `forkwisectl unregister`.
int registerCommand(const QStringList& args, QTextStream& out, QTextStream& err);
int unregisterCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace fw::cli
