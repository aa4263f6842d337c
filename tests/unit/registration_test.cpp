// Registration as the user's browser over a private home: what each desktop's settings files
// hold after registering, and that unregistering gives back the very files there were.

#include "browsers/browser_registration.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>

#include <gtest/gtest.h>

namespace fw {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// Every file and link under `root` with what it holds (a link: where it points).
std::map<QString, QByteArray> tree(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files[QDir(root).relativeFilePath(path)] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : readFileBytes(path);
    }
    return files;
}

std::optional<QString> execLine(const QString& entryFile) {
    for (const QByteArray& line : readFileBytes(entryFile).split('\n')) {
        if (line.startsWith("Exec=")) {
            return QString::fromUtf8(line.mid(5));
        }
    }
    return std::nullopt;
}

class RegistrationTest : public ::testing::Test {
protected:
    QString entryFile() const { return home.dataHome() + "/applications/forkwise.desktop"; }
    QString program(const QString& relative) const {
        QString path = home.path() + u'/' + relative;
        writeFileBytes(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    test::TempHome home;
    test::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
};

// Some openers split the Exec line at blanks and keep quotes as part of the program's name:
// the line names a path that needs no quotes, the program's own or a link to it.
TEST_F(RegistrationTest, TheExecLineNeedsNoQuotingWhateverTheProgramsPath) {
    const struct {
        const char* name;
        const char* relative;
        bool linked;
    } cases[] = {
        {"plain", "opt/forkwise/bin/forkwise", false},
        {"a blank", "my programs/forkwise", true},
        {"a blank and a quote", "it's \"odd\"/forkwise", true},
        {"a dollar and a percent", "$x 100%/forkwise", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = program(QString::fromUtf8(c.relative));
        EXPECT_TRUE(registerAsBrowser(path).isEmpty());
        const QString exec = execProgramPath(path);
        EXPECT_EQ(execLine(entryFile()), exec + " %u");
        EXPECT_EQ(exec != path, c.linked);
        EXPECT_EQ(QFileInfo(exec).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        for (const QChar reserved : QStringLiteral(" \"'\\$%`")) {
            EXPECT_FALSE(exec.contains(reserved)) << exec.toStdString();
        }
        const QByteArray entry = readFileBytes(entryFile());
        EXPECT_TRUE(entry.contains("\nIcon=forkwise\n"));
        EXPECT_TRUE(entry.contains("\nGenericName=Link Router\n"));
    }
    // A plain path again: the link is not needed any more.
    const QString plain = program(QStringLiteral("plain/forkwise"));
    registerAsBrowser(plain);
    EXPECT_FALSE(QFileInfo(home.dataHome() + "/forkwise/bin/forkwise").isSymLink());
}

// What registering sets on each desktop, and that unregistering puts every byte back.
TEST_F(RegistrationTest, UnregisterGivesBackTheFilesOfEachDesktop) {
    const QString mimeapps = home.configHome() + "/mimeapps.list";
    const QString helpers = home.configHome() + "/xfce4/helpers.rc";
    const QString kdeglobals = home.configHome() + "/kdeglobals";
    const QByteArray userMimeapps =
        "# chosen by hand\n[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n"
        "text/plain=gedit.desktop;\n\n[Added Associations]\ntext/html=firefox.desktop;\n";
    const struct {
        const char* name;
        const char* desktop;
        std::map<QString, QByteArray> files;
        // After registering: the file, and a line it must hold.
        std::vector<std::pair<QString, QByteArray>> holds;
    } cases[] = {
        {"no files at all", nullptr, {}, {{mimeapps, "x-scheme-handler/https=forkwise.desktop;"}}},
        {"GNOME with an earlier default",
         "GNOME",
         {{mimeapps, userMimeapps}},
         {{mimeapps, "x-scheme-handler/https=forkwise.desktop;"},
          {mimeapps, "text/plain=gedit.desktop;"},
          {mimeapps, "text/html=forkwise.desktop;firefox.desktop;"}}},
        {"Xfce with its own preferred browser",
         "XFCE",
         {{mimeapps, userMimeapps}, {helpers, "WebBrowser=firefox\nMailReader=thunderbird\n"}},
         {{helpers, "WebBrowser=forkwise"},
          {helpers, "MailReader=thunderbird"},
          {home.dataHome() + "/xfce4/helpers/forkwise.desktop", "X-XFCE-Category=WebBrowser"}}},
        {"Xfce without a helpers.rc yet", "XFCE", {}, {{helpers, "WebBrowser=forkwise"}}},
        {"Plasma with its own browser setting",
         "KDE",
         {{kdeglobals, "[General]\nBrowserApplication=firefox.desktop\nfoo=bar\n\n[KDE]\nx=1\n"}},
         {{kdeglobals, "[General]\nBrowserApplication=forkwise.desktop\nfoo=bar\n"}}},
        {"Plasma without kdeglobals",
         "KDE",
         {},
         {{kdeglobals, "BrowserApplication=forkwise.desktop"}}},
        {"a file without a last newline", nullptr, {{mimeapps, "[Other]\na=b"}}, {}},
    };
    const QString path = program(QStringLiteral("a b/forkwise"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.path()).removeRecursively();
        program(QStringLiteral("a b/forkwise"));
        const test::ScopedEnv onDesktop(
            "XDG_CURRENT_DESKTOP", c.desktop ? std::optional<QByteArray>(c.desktop) : std::nullopt);
        for (const auto& [file, data] : c.files) {
            writeFileBytes(file, data);
        }
        const std::map<QString, QByteArray> before = tree(home.path());

        registerAsBrowser(path);
        registerAsBrowser(path);  // a second press changes nothing, nor what is remembered
        for (const auto& [file, line] : c.holds) {
            EXPECT_TRUE(readFileBytes(file).contains(line)) << file.toStdString() << ":\n"
                                                            << readFileBytes(file).toStdString();
        }
        EXPECT_FALSE(desktopOpenerGoesElsewhere());

        const UnregisterOutcome outcome = unregisterAsBrowser();
        EXPECT_TRUE(outcome.removed);
        EXPECT_EQ(tree(home.path()), before);
        EXPECT_FALSE(unregisterAsBrowser().removed);
    }
}

// A choice made after registering is the user's: unregistering leaves it.
TEST_F(RegistrationTest, UnregisterKeepsADefaultChosenSince) {
    const test::ScopedEnv onDesktop("XDG_CURRENT_DESKTOP", "KDE");
    const QString kdeglobals = home.configHome() + "/kdeglobals";
    writeFileBytes(kdeglobals, "[General]\nBrowserApplication=firefox.desktop\n");
    registerAsBrowser(program(QStringLiteral("bin/forkwise")));
    writeFileBytes(kdeglobals, "[General]\nBrowserApplication=chromium.desktop\n");
    EXPECT_TRUE(desktopOpenerGoesElsewhere());
    unregisterAsBrowser();
    EXPECT_EQ(readFileBytes(kdeglobals), "[General]\nBrowserApplication=chromium.desktop\n");
    EXPECT_FALSE(readFileBytes(home.configHome() + "/mimeapps.list").contains("forkwise"));
}

// A step that fails takes back what the steps before it wrote.
TEST_F(RegistrationTest, AFailedRegistrationLeavesNothingHalfDone) {
    const test::ScopedEnv onDesktop("XDG_CURRENT_DESKTOP", "XFCE");
    const QString mimeapps = home.configHome() + "/mimeapps.list";
    writeFileBytes(mimeapps, "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    // Xfce's settings folder is a file: helpers.rc, written after mimeapps.list, cannot be.
    writeFileBytes(home.configHome() + "/xfce4", "not a folder");
    const QString path = program(QStringLiteral("a b/forkwise"));
    const std::map<QString, QByteArray> before = tree(home.path());

    EXPECT_THROW(registerAsBrowser(path), std::runtime_error);
    EXPECT_EQ(tree(home.path()), before);
}

// The desktop's cache of handlers only speeds up look-ups: without its tool the registration
// works and says so.
TEST_F(RegistrationTest, RegisteringWithoutUpdateDesktopDatabaseSucceedsWithANote) {
    const QDir empty(home.path() + "/empty-bin");
    QDir().mkpath(empty.path());
    const test::ScopedEnv path("PATH", empty.path().toUtf8());
    const QStringList notes = registerAsBrowser(program(QStringLiteral("bin/forkwise")));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("update-desktop-database was not found"))
        << notes[0].toStdString();
    EXPECT_TRUE(readFileBytes(home.configHome() + "/mimeapps.list")
                    .contains("x-scheme-handler/https=forkwise.desktop;"));
    EXPECT_TRUE(unregisterAsBrowser().removed);
}

TEST_F(RegistrationTest, TheDesktopsOwnOpenerIsCheckedOnItsDesktop) {
    const QString helpers = home.configHome() + "/xfce4/helpers.rc";
    const QString kdeglobals = home.configHome() + "/kdeglobals";
    const struct {
        const char* name;
        const char* desktop;
        const char* helpersRc;
        const char* globals;
        bool elsewhere;
    } cases[] = {
        {"Xfce, another helper", "XFCE", "WebBrowser=firefox\n", nullptr, true},
        {"Xfce, Forkwise's helper", "XFCE", "WebBrowser=forkwise\n", nullptr, false},
        {"Xfce, no choice: the shared default", "XFCE", "MailReader=mutt\n", nullptr, false},
        {"Plasma, another browser", "KDE", nullptr,
         "[General]\nBrowserApplication=firefox.desktop\n", true},
        {"Plasma, Forkwise", "KDE", nullptr, "[General]\nBrowserApplication=forkwise.desktop\n",
         false},
        {"Plasma, no choice", "KDE", nullptr, "[General]\nfoo=1\n", false},
        {"GNOME ignores the others' files", "GNOME", "WebBrowser=firefox\n",
         "[General]\nBrowserApplication=firefox.desktop\n", false},
        {"Plasma on top of another desktop", "ubuntu:KDE", nullptr,
         "[General]\nBrowserApplication=firefox.desktop\n", true},
        {"Plasma, kdeglobals unreadable", "KDE", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(helpers);
        QFile::remove(kdeglobals);
        QDir(kdeglobals).removeRecursively();
        const test::ScopedEnv onDesktop("XDG_CURRENT_DESKTOP", c.desktop);
        if (!c.helpersRc && !c.globals) {
            QDir().mkpath(kdeglobals);  // a folder where the file should be
        }
        if (c.helpersRc) {
            writeFileBytes(helpers, c.helpersRc);
        }
        if (c.globals) {
            writeFileBytes(kdeglobals, c.globals);
        }
        EXPECT_EQ(desktopOpenerGoesElsewhere(), c.elsewhere);
    }
}

// Not registered yet is a step still to take; a menu entry that cannot start the program is
// an installation to mend.
TEST_F(RegistrationTest, ABrokenMenuEntryIsToldFromAMissingRegistration) {
    const QString built = program(QStringLiteral("build/bin/forkwise"));
    const QString installed = program(QStringLiteral("usr/bin/forkwise"));
    QDir().mkpath(home.path() + "/usr/share/forkwise");
    const QString systemEntry = home.path() + "/usr/share/applications/forkwise.desktop";

    EXPECT_FALSE(selfEntryBroken(built));     // a build tree has no menu entry of its own
    EXPECT_TRUE(selfEntryBroken(installed));  // an installed copy without its menu entry
    writeFileBytes(systemEntry, "[Desktop Entry]\nType=Application\nName=Forkwise\nExec=" +
                                    installed.toUtf8() + " %U\n");
    EXPECT_FALSE(selfEntryBroken(installed));

    registerAsBrowser(built);
    EXPECT_FALSE(selfEntryBroken(built));
    QFile::remove(built);  // the registered copy was deleted
    EXPECT_TRUE(selfEntryBroken(built));
    EXPECT_TRUE(selfEntryBroken(installed));  // the registration is what the desktop uses
}

}  // namespace
}  // namespace fw
