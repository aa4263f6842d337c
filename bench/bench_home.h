#pragma once

// A private HOME and XDG folders for a benchmark that runs the real programs, set on this
// process so that every program it starts inherits them.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fw::bench {

class BenchHome {
public:
    BenchHome() {
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
            const QString dir = folder(name);
            QDir().mkpath(dir);
            qputenv(name, dir.toUtf8());
        }
        QFile::setPermissions(folder("XDG_RUNTIME_DIR"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    QString path() const { return m_dir.path(); }
    // The folder that stands for one XDG variable, e.g. folder("XDG_DATA_HOME").
    QString folder(const char* name) const { return path() + u'/' + QLatin1String(name); }

private:
    QTemporaryDir m_dir;
};

}  // namespace fw::bench
