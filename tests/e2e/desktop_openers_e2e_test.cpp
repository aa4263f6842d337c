// The desktops' own openers, as Debian ships them, deliver links to a registered Forkwise: the
// real forkwise runs in a private home with a session bus of its own, registered under a path
// that needs quoting, and each opener hands it one link, which is stored once.

#include "browsers/browser_registration.h"
#include "e2e/e2e_support.h"
#include "launcher/opener.h"
#include "store/database.h"
#include "support/private_bus.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>

#include <gtest/gtest.h>

namespace fw::test {
namespace {

struct OpenerCase {
    const char* name;
    QStringList command;  // the link follows
    // XDG_CURRENT_DESKTOP; empty for none (xdg-open's generic mode).
    QString desktop;
    // Programs the case needs besides the command's own, and whether it needs an X display.
    QStringList needs;
    bool display = false;
};

TEST(DesktopOpenersE2eTest, EveryOpenerDeliversEachLinkOnce) {
    E2eHome home;
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    XDisplay x;

    // Another browser chosen before, on every desktop that keeps a choice of its own.
    const QString helpersRc = home.configHome() + QStringLiteral("/xfce4/helpers.rc");
    const QString kdeglobals = home.configHome() + QStringLiteral("/kdeglobals");
    const QString mimeapps = home.configHome() + QStringLiteral("/mimeapps.list");
    writeFileBytes(helpersRc, "WebBrowser=firefox\n");
    writeFileBytes(kdeglobals, "[General]\nBrowserApplication=firefox.desktop\n");
    writeFileBytes(mimeapps, "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    const std::map<QString, QByteArray> before = {{helpersRc, readFileBytes(helpersRc)},
                                                  {kdeglobals, readFileBytes(kdeglobals)},
                                                  {mimeapps, readFileBytes(mimeapps)}};

    // The launcher under a path with a blank and a quote, as a copy unpacked in such a folder.
    const QString odd = home.path() + QStringLiteral("/it's my \"apps\"/forkwise");
    QDir().mkpath(QFileInfo(odd).path());
    ASSERT_TRUE(QFile::link(E2eHome::binary(QStringLiteral("forkwise")), odd));
    registerAsBrowser(odd);

    home.start({QStringLiteral("--hidden")});
    ASSERT_TRUE(home.waitForMainInstance());

    const QString python = QStringLiteral(
        "import sys, webbrowser; sys.exit(0 if webbrowser.open(sys.argv[1]) else 1)");
    const std::vector<OpenerCase> cases = {
        {"xdg-open, generic", {"xdg-open"}, {}, {}, true},
        {"xdg-open on sway, generic", {"xdg-open"}, "sway", {}, true},
        {"xdg-open on GNOME", {"xdg-open"}, "GNOME", {"gio"}},
        {"xdg-open on KDE", {"xdg-open"}, "KDE", {"kde-open5"}},
        {"xdg-open on XFCE", {"xdg-open"}, "XFCE", {"exo-open"}, true},
        {"gio open", {"gio", "open"}, {}, {}},
        {"kde-open5", {"kde-open5"}, "KDE", {}},
        {"exo-open", {"exo-open"}, "XFCE", {}, true},
        {"Python's webbrowser", {"python3", "-c", python}, {}, {"xdg-open"}, true},
    };
    QStringList delivered;
    int number = 0;
    for (const OpenerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = QStringLiteral("https://example.org/opener/%1?a=1&b=2").arg(++number);
        QStringList missing;
        for (const QString& program : QStringList{c.command.front()} + c.needs) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                missing << program;
            }
        }
        if (!missing.isEmpty() || (c.display && x.display().isEmpty())) {
            // Said in the output: a case that cannot run here is not a case that passed.
            std::printf(
                "[  SKIPPED ] %s: %s is not installed (scripts/install-deps.sh)\n", c.name,
                qUtf8Printable(missing.isEmpty() ? QStringLiteral("Xvfb") : missing.join(u',')));
            continue;
        }
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("BROWSER"));
        env.remove(QStringLiteral("KDE_FULL_SESSION"));
        env.remove(QStringLiteral("GNOME_DESKTOP_SESSION_ID"));
        if (c.display) {
            env.insert(QStringLiteral("DISPLAY"), x.display());
        } else {
            env.remove(QStringLiteral("DISPLAY"));
        }
        if (c.desktop.isEmpty()) {
            env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        } else {
            env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), c.desktop);
        }
        if (c.desktop == u"KDE") {
            env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
        }
        QProcess opener;
        opener.setProcessEnvironment(env);
        opener.setProcessChannelMode(QProcess::MergedChannels);
        opener.start(QStringLiteral(FW_LINK_OPENER), c.command + QStringList{link});
        ASSERT_TRUE(opener.waitForFinished(60000)) << "the opener hangs";
        const QString output = QString::fromLocal8Bit(opener.readAll());
        EXPECT_EQ(opener.exitCode(), 0) << output.toStdString();
        delivered << link;
        EXPECT_TRUE(processEventsUntil([&] { return home.storedUrls().contains(link); },
                                       std::chrono::seconds(20)))
            << output.toStdString();
    }
    const QStringList stored = home.storedUrls();
    for (const QString& link : delivered) {
        EXPECT_EQ(stored.count(link), 1) << link.toStdString();
    }
    EXPECT_EQ(stored.size(), delivered.size());

    // The openers only carried the links: none of them is any link's opener.
    Database db(home.databaseFile());
    Statement rows = db.prepare("SELECT url, opener FROM URLIntent");
    while (rows.step()) {
        const std::optional<QString> opener = rows.optionalText(1);
        EXPECT_FALSE(opener && opener::isHelper(opener->toStdString()))
            << rows.text(0).toStdString() << " opened by " << opener->toStdString();
    }

    // Unregistering gives every desktop its earlier choice back.
    EXPECT_TRUE(unregisterAsBrowser().removed);
    for (const auto& [file, data] : before) {
        EXPECT_EQ(readFileBytes(file), data) << file.toStdString();
    }
}

}  // namespace
}  // namespace fw::test
