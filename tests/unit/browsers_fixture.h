#pragma once

// Fake browsers and fixture desktop folders for the browser tests.

#include "support/test_env.h"
#include "test_config.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw::test {

class BrowserFixture {
public:
    BrowserFixture() {
        for (const QString& folder : {home(), bin(), argvDir(), systemData(), systemConfig()}) {
            QDir().mkpath(folder);
        }
    }

    QString root() const { return m_dir.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString bin() const { return root() + QStringLiteral("/bin"); }
    QString argvDir() const { return root() + QStringLiteral("/argv"); }
    QString systemData() const { return root() + QStringLiteral("/sysdata"); }
    QString systemConfig() const { return root() + QStringLiteral("/sysconfig"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    // What stands for "/" where the system's packaged browsers are looked up.
    QString systemRoot() const { return root() + QStringLiteral("/system"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }

    // A program that writes its own path and arguments, NUL-separated, to argvDir()/<file name>.
    QString writeRecorder(const QString& path) const {
        QDir().mkpath(QFileInfo(path).path());
        QString out = argvDir() + u'/' + QFileInfo(path).fileName();
        out.replace(u'\'', QStringLiteral("'\\''"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nout='%1'\nprintf '%s\\0' \"$0\" \"$@\" > "
                                    "\"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n")
                         .arg(out)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The words the recorder of that name received, waiting for it to run.
    QStringList recordedArgv(const QString& name) const {
        const QString file = argvDir() + u'/' + name;
        if (!processEventsUntil([&] { return QFile::exists(file); }, std::chrono::seconds(10))) {
            return {QStringLiteral("<never started>")};
        }
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QStringList words = QString::fromUtf8(in.readAll()).split(QChar(u'\0'));
        words.removeLast();  // after the last terminator
        in.close();
        QFile::remove(file);
        return words;
    }

    // Copies the fixture desktop entries, mimeapps.list, icons and profile files, and installs
    // the fake programs they name.
    void installDesktop() const {
        const QString fixtures = QStringLiteral(FW_TEST_DATA_DIR "/browsers");
        const QString applications = dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        copyTree(fixtures + QStringLiteral("/applications"), applications);
        copyTree(fixtures + QStringLiteral("/home"), home());
        copyTree(fixtures + QStringLiteral("/config"), configHome());
        copyTree(fixtures + QStringLiteral("/icons"), systemData() + QStringLiteral("/icons"));
        for (const char* name : {"fake-firefox", "flatpak", "fake-forkwise", "fake-plain"}) {
            writeRecorder(bin() + u'/' + QLatin1String(name));
        }
        writeRecorder(bin() + QStringLiteral("/chrome dir/google chrome"));
        // GIO lists handlers of a folder only through its mimeinfo.cache.
        EXPECT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {applications}), 0);
    }

    // Browsers as Flatpak and snapd export them, beside the desktop's folders: a Firefox in this
    // user's Flatpak installation and also in the system's, a Chromium in the system's only (in
    // place of the one of installDesktop()), a snap Firefox, with the profiles their packages
    // keep: the Flatpak Firefox's of a profile group and with containers, the snap's classic.
    // Call after installDesktop().
    void installPackaged() const {
        const QString fixtures = QStringLiteral(FW_TEST_DATA_DIR "/browsers/packaged");
        copyTree(fixtures + QStringLiteral("/home"), home());
        copyTree(fixtures + QStringLiteral("/system"), systemRoot());
        const QString applications = dataHome() + QStringLiteral("/applications");
        EXPECT_TRUE(QFile::remove(applications + QStringLiteral("/org.chromium.Chromium.desktop")));
        // As Flatpak and snapd keep them: with their mimeinfo.cache, for when they are on
        // XDG_DATA_DIRS.
        for (const QString& folder :
             {applications, dataHome() + QStringLiteral("/flatpak/exports/share/applications"),
              systemRoot() + QStringLiteral("/var/lib/flatpak/exports/share/applications"),
              systemRoot() + QStringLiteral("/var/lib/snapd/desktop/applications")}) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {folder}), 0);
        }
        writeRecorder(bin() + QStringLiteral("/snap/bin/firefox"));
    }

    // Adds the same browser once more as a Flatpak and as a Snap, under the same name.
    void installDuplicates() const {
        const QString applications = dataHome() + QStringLiteral("/applications");
        copyTree(QStringLiteral(FW_TEST_DATA_DIR "/browsers/duplicates"), applications);
        writeRecorder(bin() + QStringLiteral("/fake-firefox-snap"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {applications}), 0);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), systemData());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemConfig());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("FORKWISE_SYSTEM_ROOT"), systemRoot());
        env.insert(QStringLiteral("PATH"), bin() + QStringLiteral(":/usr/bin:/bin"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return env;
    }

    // environment() for running the real programs: a private runtime folder for the instance
    // socket, headless, and no session bus.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment env = environment();
        const QString runtime = root() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }

    // Sets environment() on this process; call before the process's first GIO lookup.
    void applyEnvironment() const {
        const QProcessEnvironment env = environment();
        for (const QString& key : env.keys()) {
            qputenv(key.toUtf8().constData(), env.value(key).toUtf8());
        }
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Runs the real forkwisectl in this fixture's environment.
    test::CtlRun forkwisectl(const QStringList& args) const {
        return test::runForkwisectl(args, environment());
    }

private:
    // Copies the files below `from`; in desktop entries @BIN@ becomes bin() and @SYSTEM@
    // systemRoot().
    void copyTree(const QString& from, const QString& to) const {
        QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::remove(target);
            if (!file.endsWith(QLatin1String(".desktop"))) {
                EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString();
                continue;
            }
            QFile in(file);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
            QFile out(target);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << target.toStdString();
            out.write(in.readAll()
                          .replace("@BIN@", bin().toUtf8())
                          .replace("@SYSTEM@", systemRoot().toUtf8()));
        }
    }

    QTemporaryDir m_dir;
};

}  // namespace fw::test
