#pragma once

// The resident set of a running program, as /proc reports it.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fw::bench {

// Resident KiB of process `pid`; -1 when it cannot be read.
inline long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

}  // namespace fw::bench
