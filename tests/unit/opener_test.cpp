// Finding the program that opened a link, from the texts of /proc.

#include "launcher/opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>

namespace fw::opener {
namespace {

using namespace std::string_literals;

// The name runs from the first opening parenthesis to the last closing one, since a program may
// put parentheses in its own name: "777 (a) b (c)) S 12" has to give "a) b (c)". After it come the
// state letter and then the parent's pid. A text that is cut off, lacks the parent, or has a
// negative or too large one gives no result at all, not a half-filled one.
TEST(OpenerProcTexts, StatLinesGiveTheNameAndTheParent) {
    struct Case {
        std::string stat;
        // Having no name here means that parsing the text must fail; ppid is then not looked at.
        std::optional<std::string> comm;
        int ppid = 0;
    };
    const Case cases[] = {
        {"21706 (cat) R 21704 21704 23760 0 -1 4194304 98 0 0 0 0 0 0 0 20 0 1 0 5678065\n", "cat",
         21704},
        {"1 (systemd) S 0 1 1 0 -1 4194560 590270 1425147098 0 59655", "systemd", 0},
        // Names are the program's to choose: blanks and parentheses included.
        {"4242 (Web Content) S 4100 4100 4100 0 -1 4194560", "Web Content", 4100},
        {"777 (a) b (c)) S 12 12 12 0 -1", "a) b (c)", 12},
        {"901 (xdg-desktop-por) S 1850 1850 1850 0 -1", "xdg-desktop-por", 1850},
        {"", std::nullopt},
        {"12 (cut off", std::nullopt},
        {"12 (no parent) S", std::nullopt},
        {"12 (bad parent) S -4", std::nullopt},
        {"12 (huge parent) S 99999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stat);
        const std::optional<StatFields> fields = parseStat(c.stat);
        // This has to be an ASSERT: if a text parsed against expectation, the block below would
        // dereference an empty c.comm.
        ASSERT_EQ(fields.has_value(), c.comm.has_value());
        if (fields) {
            EXPECT_EQ(fields->comm, *c.comm);
            EXPECT_EQ(fields->ppid, c.ppid);
        }
    }
}

// Each argument ends with a NUL, so the last NUL closes an argument and does not start another
// one.
TEST(OpenerProcTexts, CommandLinesSplitAtNuls) {
    // The s suffix builds the string with its full length. A plain literal converted to
    // std::string would stop at the first NUL and leave only the interpreter's path.
    EXPECT_EQ(
        splitCmdline("/usr/bin/python3\0/home/me/bin/mail-notifier.py\0--quiet\0"s),
        (std::vector<std::string>{"/usr/bin/python3", "/home/me/bin/mail-notifier.py", "--quiet"}));
    // The first of the two closing NULs ends "-c", the second ends an empty argument, which must
    // be kept: three arguments, not two.
    EXPECT_EQ(splitCmdline("bash\0-c\0\0"s), (std::vector<std::string>{"bash", "-c", ""}));
    EXPECT_EQ(splitCmdline(""), std::vector<std::string>{});
    // Text after the last NUL still counts as an argument, even though nothing terminates it.
    EXPECT_EQ(splitCmdline("no-terminator"), std::vector<std::string>{"no-terminator"});
}

// The id is what remains of the last path part once "app-", a launcher such as "gnome-" or
// "flatpak-", and the ending are gone. A scope ends in "-" and a random part, a service may end in
// "@" and an instance. Dashes inside the id are written \x2d, so
// "app-gnome-google\x2dchrome-28311.scope" loses "28311" first and then becomes "google-chrome".
TEST(OpenerProcTexts, AppScopesGiveTheDesktopAppId) {
    struct Case {
        const char* what;
        std::string cgroup;
        std::optional<std::string> id;
    };
    // The rows without an id guard against reading too much into a path: being below app.slice, or
    // being a service or scope of the user, does not make a unit an app. "app-firefox.scope" has
    // no random part after the id and is turned down as well.
    const Case cases[] = {
        {"GNOME Shell launch",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.mozilla.Thunderbird-4187.scope\n",
         "org.mozilla.Thunderbird"},
        {"a dash in the id is escaped",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-google\\x2dchrome-28311.scope\n",
         "google-chrome"},
        {"Flatpak app",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-org.telegram.desktop-2231.scope\n",
         "org.telegram.desktop"},
        {"KDE launch with a random hex part",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-org.kde.konsole-6ac1c5b0a3f24e8e9b6b0d1a7e4f2c11.scope\n",
         "org.kde.konsole"},
        {"started as a service",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service\n",
         "org.gnome.Evolution-alarm-notify"},
        {"cgroup v1 lines around the unified one",
         "12:pids:/user.slice/user-1000.slice/user@1000.service\n"
         "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-firefox-2345.scope\n0::/user.slice/user-1000.slice/user@1000.service/"
         "app.slice/app-gnome-firefox-2345.scope\n",
         "firefox"},
        {"the portal runs as a plain service",
         "0::/user.slice/user-1000.slice/user@1000.service/session.slice/"
         "xdg-desktop-portal.service\n",
         std::nullopt},
        {"a terminal's shell in the session scope",
         "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"the slice of apps itself", "0::/user.slice/user-1000.slice/user@1000.service/app.slice\n",
         std::nullopt},
        {"a scope without its random part", "0::/app.slice/app-firefox.scope\n", std::nullopt},
        {"a container", "0::/\n", std::nullopt},
        {"nothing readable", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Whole optionals are compared, so a row without an id fails if any id is found, even an
        // empty one.
        EXPECT_EQ(appIdFromCgroup(c.cgroup), c.id) << c.what;
    }
}

// Linux keeps only 15 bytes of a process name, so "xdg-desktop-portal" shows up as
// "xdg-desktop-por". The full name comes from the file name of the program or of an argument,
// provided that it begins with the short one. "Web Content" is not the beginning of "firefox" and
// therefore stays as it is.
TEST(OpenerProcTexts, ProgramNamesUndoTheKernelsCut) {
    struct Case {
        const char* comm;
        const char* exe;
        std::vector<std::string> argv;
        const char* name;
    };
    // "updated-app" has just 11 characters and is still completed to "updated-app-bin", so
    // matching beginnings are enough, whatever the length. The " (deleted)" that Linux adds to the
    // path of a removed program file must not end up in the name.
    const Case cases[] = {
        {"thunderbird",
         "/usr/lib/thunderbird/thunderbird",
         {"/usr/lib/thunderbird/thunderbird"},
         "thunderbird"},
        {"xdg-desktop-por",
         "/usr/libexec/xdg-desktop-portal",
         {"/usr/libexec/xdg-desktop-portal"},
         "xdg-desktop-portal"},
        // A script: the program file is its interpreter, the name is the script's.
        {"mail-notifier.p",
         "/usr/bin/python3.11",
         {"/usr/bin/python3", "/home/me/bin/mail-notifier.py"},
         "mail-notifier.py"},
        {"Web Content",
         "/usr/lib/firefox/firefox",
         {"/usr/lib/firefox/firefox", "-contentproc"},
         "Web Content"},
        {"updated-app", "/opt/app/updated-app-bin (deleted)", {}, "updated-app-bin"},
        {"ghost", "", {}, "ghost"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programName(c.comm, c.exe, c.argv), c.name) << c.comm;
    }
}

// A process table as /proc would show it.
class OpenerWalk : public ::testing::Test {
protected:
    // Rows may be added in any order, as parents are looked up only when openerOf runs. A second
    // row with the same pid replaces the first. The arguments stay empty, so these tests rest on
    // names, program files and cgroups.
    void add(int pid, int ppid, std::string comm, std::string exe = {}, std::string cgroup = {}) {
        ProcessInfo info;
        info.pid = pid;
        info.ppid = ppid;
        info.comm = std::move(comm);
        info.exe = std::move(exe);
        info.cgroup = std::move(cgroup);
        table[pid] = info;
    }
    // Runs the real walk, with the table in place of /proc. A pid that is not in the table reads
    // as nullopt, just like a process that has ended.
    std::optional<std::string> openerOf(int pid) {
        return findOpener(pid, [this](int p) -> std::optional<ProcessInfo> {
            const auto it = table.find(p);
            // The entry is wrapped in an optional so that both branches of the conditional have a
            // common type.
            return it == table.end() ? std::nullopt : std::optional(it->second);
        });
    }
    std::map<int, ProcessInfo> table;
};

// The walk starts at 1604 and passes bwrap, the GIO launcher, xdg-open and the shell, 1603 down to
// 1600, before it stops at 1500. Two rows have dash as their program file: for xdg-open, a shell
// script, only the process name tells it from a plain shell.
TEST_F(OpenerWalk, HelpersAreSkippedUpToTheFirstRealProgram) {
    add(1, 0, "systemd", "/usr/lib/systemd/systemd");
    add(900, 1, "systemd", "/usr/lib/systemd/systemd");
    add(1500, 900, "mail-client", "/usr/bin/mail-client");
    add(1600, 1500, "sh", "/usr/bin/dash");
    add(1601, 1600, "xdg-open", "/usr/bin/dash");
    // This name is cut to 15 characters as well; the program file holds the whole of it.
    add(1602, 1601, "gio-launch-desk", "/usr/libexec/gio-launch-desktop");
    add(1603, 1602, "bwrap", "/usr/bin/bwrap");
    add(1604, 1603, "forkwise", "/opt/forkwise/forkwise");
    EXPECT_EQ(openerOf(1604), "mail-client");
}

// Both the name "thunderbird" and the scope's id are there to be had, and the id must win. The
// child carries the same cgroup text as its parent because a new process starts in the cgroup of
// the one that created it.
TEST_F(OpenerWalk, TheDesktopAppIdIsPreferred) {
    const std::string scope =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
        "app-gnome-org.mozilla.Thunderbird-4187.scope\n";
    add(1, 0, "systemd");
    add(4187, 1, "thunderbird", "/usr/lib/thunderbird/thunderbird", scope);
    add(5000, 4187, "forkwise", "/opt/forkwise/forkwise", scope);
    EXPECT_EQ(openerOf(5000), "org.mozilla.Thunderbird");
}

// The desktops' openers only carry the link: the program that asked for it is the opener, and
// a link through a portal, which does not say who asked, has none.
TEST_F(OpenerWalk, TheDesktopsOpenersAndPortalsAreNeverTheOpener) {
    add(1, 0, "systemd");
    add(900, 1, "systemd");
    add(1500, 900, "konversation", "/usr/bin/konversation");
    const struct {
        const char* comm;
        const char* exe;
    } openers[] = {
        {"kde-open5", "/usr/bin/kde-open5"},
        {"kde-open", "/usr/bin/kde-open"},
        {"kioclient5", "/usr/bin/kioclient5"},
        {"kioclient", "/usr/bin/kioclient"},
        {"exo-open", "/usr/bin/exo-open"},
        {"exo-helper-2", "/usr/lib/x86_64-linux-gnu/xfce4/exo/exo-helper-2"},
        {"xdg-open", "/usr/bin/dash"},
        {"gio", "/usr/bin/gio"},
    };
    // The table is not emptied between the rounds, so each one takes new pids: two for each of the
    // eight openers, 2000 to 2015, and from 2016 on three for each portal.
    int pid = 2000;
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.comm);
        add(pid, 1500, opener.comm, opener.exe);
        add(pid + 1, pid, "forkwise", "/opt/forkwise/forkwise");
        // The opener's parent is konversation, pid 1500, so passing over the opener by one step
        // gives the answer.
        EXPECT_EQ(openerOf(pid + 1), "konversation");
        pid += 2;
    }
    for (const char* portal : {"xdg-desktop-portal", "xdg-desktop-portal-kde",
                               "xdg-desktop-portal-gnome", "xdg-desktop-portal-gtk"}) {
        SCOPED_TRACE(portal);
        // Cut to 15 characters, all four portals have the same name, "xdg-desktop-por"; only the
        // program file tells them apart. Their parent is the service manager, 900, so no
        // application stands above them.
        add(pid, 900, std::string(portal).substr(0, 15), std::string("/usr/libexec/") + portal,
            "0::/user.slice/user-1000.slice/user@1000.service/session.slice/"
            "xdg-desktop-portal.service\n");
        add(pid + 1, pid, "gio-launch-desk", "/usr/libexec/gio-launch-desktop");
        add(pid + 2, pid + 1, "forkwise", "/opt/forkwise/forkwise");
        // The result must be empty, not the portal's name: a wrong opener would be worse for a
        // rule than none at all.
        EXPECT_EQ(openerOf(pid + 2), std::nullopt);
        pid += 3;
    }
}

// The name of the process the walk starts from is no answer: 7001 is called "forkwise", and yet
// nothing is found above it.
TEST_F(OpenerWalk, NoProgramWhenOnlyServiceManagersAndHelpersAreAbove) {
    add(1, 0, "systemd");
    add(900, 1, "systemd", "/usr/lib/systemd/systemd");
    add(7000, 900, "sh", "/usr/bin/dash");
    add(7001, 7000, "forkwise");
    EXPECT_EQ(openerOf(7001), std::nullopt);
    // Unless this process runs in an app's scope of its own.
    add(7002, 900, "forkwise", "",
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
        "app-gnome-forkwise-7002.scope\n");
    // Process 7002 has the same parent as the shell before, but its own cgroup names an app, and
    // that is enough for an answer.
    EXPECT_EQ(openerOf(7002), "forkwise");
    // A parent gone meanwhile, or a process itself gone, ends the walk quietly.
    add(7003, 4444, "forkwise");
    // The parent 4444 is not in the table, so the walk breaks off after its first step. In the
    // next check even the starting process is missing.
    EXPECT_EQ(openerOf(7003), std::nullopt);
    EXPECT_EQ(openerOf(12345), std::nullopt);
}

// Processes 10 and 11 are each other's parent, and both are shells that get skipped. From 12 the
// walk would go 11, 10, 11 and so on, so it needs a limit of its own. If that were lost, this test
// would hang instead of failing.
TEST_F(OpenerWalk, ALoopInTheTableEnds) {
    add(10, 11, "sh");
    add(11, 10, "bash");
    add(12, 11, "forkwise");
    EXPECT_EQ(openerOf(12), std::nullopt);
}

// A folder laid out like /proc, for readProcess to read.
class ProcTree {
public:
    // The tests fill this with designated initializers, which must follow the order of
    // declaration, so moving a member breaks the rows below. Members that a row leaves out keep
    // their defaults.
    struct Process {
        int pid = 0;
        int ppid = 0;
        std::string comm{};
        // When empty, no exe link is made, which is how a process looks whose program file cannot
        // be read.
        std::string exe{};
        std::vector<std::string> argv{};
        std::string cgroup{};
        std::vector<std::string> environ{};
        std::string flatpakInfo{};  // the sandbox's /.flatpak-info; none when empty
    };

    // Writes one process folder with the files that readProcess is to find. A failed ASSERT leaves
    // only this function, not the test that called it, so the caller goes on with an incomplete
    // folder and is likely to report a second failure.
    void add(const Process& process) {
        const QString dir = m_root.filePath(QString::number(process.pid));
        // Making the root folder also makes the process folder above it, which the writes below
        // need.
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/root")));
        write(dir + QStringLiteral("/stat"), std::to_string(process.pid) + " (" + process.comm +
                                                 ") S " + std::to_string(process.ppid) +
                                                 " 1 1 0 -1 4194560\n");
        std::string cmdline;
        for (const std::string& arg : process.argv) {
            // The NUL is added as a character. As a string literal, "\0" would count as empty and
            // the arguments would run together.
            cmdline += arg + '\0';
        }
        write(dir + QStringLiteral("/cmdline"), cmdline);
        write(dir + QStringLiteral("/cgroup"), process.cgroup);
        std::string environ;
        for (const std::string& entry : process.environ) {
            environ += entry + '\0';
        }
        write(dir + QStringLiteral("/environ"), environ);
        if (!process.flatpakInfo.empty()) {
            write(dir + QStringLiteral("/root/.flatpak-info"), process.flatpakInfo);
        }
        if (!process.exe.empty()) {
            // The link's target need not exist, so a row can name any program, even "/memfd:runner
            // (deleted)". A link is not replaced: adding a pid with a program file twice to one
            // tree fails here.
            ASSERT_EQ(::symlink(process.exe.c_str(), (dir + QStringLiteral("/exe")).toLocal8Bit()),
                      0);
        }
    }

    // Does the same walk as in OpenerWalk, but each process is read from files by readProcess,
    // with the temporary folder standing in for /proc.
    std::optional<std::string> openerOf(int pid) const {
        const std::string root = m_root.path().toStdString();
        return findOpener(pid, [root](int p) { return readProcess(p, root); });
    }

private:
    static void write(const QString& path, const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is passed because the texts of cmdline and environ contain NULs, at the first
        // of which a plain C string would end.
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // Deletes the whole tree when the object goes away.
    QTemporaryDir m_root;
};

// The name of the program that opened a link, from what its /proc folder tells.
TEST(OpenerNaming, TheApplicationIsNamedByWhatItsProcessTells) {
    // This is the scope of a login session, which names neither an app nor a snap. Rows that use
    // it are decided by the other traces of the process.
    const std::string plainCgroup = "0::/user.slice/user-1000.slice/session-2.scope\n";
    struct Case {
        const char* what;
        // Rows leave out pid and ppid; the loop below sets them to 500 and 1.
        ProcTree::Process opener;
        std::optional<std::string> name;
    };
    // The GIO entry counts only if GIO_LAUNCHED_DESKTOP_FILE_PID is the pid of the process itself.
    // Children inherit both variables, so 500 makes the entry valid for the opener, while 321
    // marks it as that of some ancestor. Several rows offer two sources at once to fix their
    // order: an app scope goes before the entry, and the entry before an interpreter's name.
    const Case cases[] = {
        {"started by GIO from its desktop entry",
         {.comm = "thunderbird",
          .exe = "/usr/lib/thunderbird/thunderbird",
          .argv = {"/usr/lib/thunderbird/thunderbird"},
          .cgroup = plainCgroup,
          .environ = {"HOME=/home/me",
                      "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                      "org.mozilla.Thunderbird.desktop",
                      "GIO_LAUNCHED_DESKTOP_FILE_PID=500"}},
         "org.mozilla.Thunderbird"},
        {"a child of a program GIO started inherits the entry, not the name",
         {.comm = "mail-notifier.p",
          .exe = "/usr/bin/python3.11",
          .argv = {"/usr/bin/python3", "/home/me/bin/mail-notifier.py"},
          .cgroup = plainCgroup,
          .environ =
              {"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.Terminal.desktop",
               "GIO_LAUNCHED_DESKTOP_FILE_PID=321"}},
         "mail-notifier.py"},
        {"an app scope beats the desktop entry",
         {.comm = "thunderbird",
          .exe = "/usr/lib/thunderbird/thunderbird",
          .cgroup = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                    "app-gnome-org.mozilla.Thunderbird-4187.scope\n",
          .environ = {"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/thunderbird.desktop",
                      "GIO_LAUNCHED_DESKTOP_FILE_PID=500"}},
         "org.mozilla.Thunderbird"},
        {"a Flatpak sandbox names its app",
         {.comm = "telegram-deskto",
          .exe = "/app/bin/telegram-desktop",
          .cgroup = plainCgroup,
          .flatpakInfo = "[Application]\nname=org.telegram.desktop\nruntime=runtime/"
                         "org.kde.Platform/x86_64/5.15\n\n[Instance]\ninstance-id=123\n"},
         "org.telegram.desktop"},
        {"the name of another group of .flatpak-info is not the app's",
         {.comm = "zoom",
          .exe = "/app/zoom/zoom",
          .cgroup = plainCgroup,
          .flatpakInfo = "[Runtime]\nname=org.freedesktop.Platform\n"},
         "zoom"},
        {"a snap's scope names the snap",
         {.comm = "chrome",
          .exe = "/snap/chromium/2700/usr/lib/chromium-browser/chrome",
          .cgroup = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                    "snap.chromium.chromium.6d3c8f1e-0b5a-4c2e-9a57-2f1b0d1c7e11.scope\n"},
         "chromium"},
        {"a snap's environment names the snap",
         {.comm = "Discord",
          .exe = "/snap/discord/170/usr/share/discord/Discord",
          .cgroup = plainCgroup,
          .environ = {"SNAP=/snap/discord/170", "SNAP_NAME=discord"}},
         "discord"},
        {"a script run by its interpreter is named by the script",
         {.comm = "python3",
          .exe = "/usr/bin/python3.11",
          .argv = {"python3", "-u", "/home/me/bin/feeds.py", "--watch"},
          .cgroup = plainCgroup},
         "feeds.py"},
        {"a module run by its interpreter is named by the module",
         {.comm = "python3",
          .exe = "/usr/bin/python3.11",
          .argv = {"python3", "-m", "feedreader", "--watch"},
          .cgroup = plainCgroup},
         "feedreader"},
        {"Python's opener module only carries the link",
         {.comm = "python3",
          .exe = "/usr/bin/python3.11",
          .argv = {"python3", "-m", "webbrowser", "https://example.org/"},
          .cgroup = plainCgroup},
         std::nullopt},
        {"node names its script",
         {.comm = "node",
          .exe = "/usr/bin/node",
          .argv = {"node", "/opt/chat/main.js"},
          .cgroup = plainCgroup},
         "main.js"},
        {"code given inline leaves the interpreter's name",
         {.comm = "perl",
          .exe = "/usr/bin/perl",
          .argv = {"perl", "-e", "system('forkwise', 'https://example.org/')"},
          .cgroup = plainCgroup},
         "perl"},
        {"the interpreter's desktop entry beats its name",
         {.comm = "python3",
          .exe = "/usr/bin/python3.11",
          .argv = {"python3", "-c", "import webbrowser"},
          .cgroup = plainCgroup,
          .environ = {"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.example.Feeds.desktop",
                      "GIO_LAUNCHED_DESKTOP_FILE_PID=500"}},
         "org.example.Feeds"},
        {"a program run from memory is named by its first argument",
         {.comm = "3",
          .exe = "/memfd:runner (deleted)",
          .argv = {"/usr/lib/app/chat-helper", "--type=renderer"},
          .cgroup = plainCgroup},
         "chat-helper"},
        {"a program from memory without arguments keeps the name it chose",
         {.comm = "memfd:bundle", .exe = "/memfd:bundle (deleted)", .cgroup = plainCgroup},
         "bundle"},
        {"another user's process, whose environment cannot be read",
         {.comm = "irc-client", .cgroup = plainCgroup},
         "irc-client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each row lets all of them use the same pids.
        ProcTree tree;
        // The chain is always the same: 503 is the process that asks, 502 xdg-open, 501 a shell,
        // 500 the row's opener and 1 the service manager. If the opener itself is passed over, as
        // in the webbrowser row, only systemd is left and the result is empty.
        tree.add({.pid = 1, .ppid = 0, .comm = "systemd", .exe = "/usr/lib/systemd/systemd"});
        ProcTree::Process opener = c.opener;
        opener.pid = 500;
        opener.ppid = 1;
        tree.add(opener);
        tree.add({.pid = 501, .ppid = 500, .comm = "sh", .exe = "/usr/bin/dash"});
        // This entry carries the helper's own pid, 502, and so would count as valid. The helper
        // must be skipped all the same, or every row would give "xdg".
        tree.add({.pid = 502,
                  .ppid = 501,
                  .comm = "xdg-open",
                  .exe = "/usr/bin/dash",
                  .environ = {"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/xdg.desktop",
                              "GIO_LAUNCHED_DESKTOP_FILE_PID=502"}});
        tree.add({.pid = 503, .ppid = 502, .comm = "forkwise", .exe = "/opt/forkwise/forkwise"});
        EXPECT_EQ(tree.openerOf(503), c.name);
    }
}

// These helpers treat empty values differently: a variable that is set but empty gives an empty
// string, while an empty app name in the sandbox's file counts as none.
TEST(OpenerProcTexts, EnvironmentAndSandboxTexts) {
    const std::string environ = "A=1\0GIO_LAUNCHED_DESKTOP_FILE_PID=42\0EMPTY=\0B=x=y\0"s;
    EXPECT_EQ(environValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID"), "42");
    // The name asked for is only the beginning of the variable that is there, the one ending in
    // _PID. Names have to match as a whole, up to the equals sign.
    EXPECT_EQ(environValue(environ, "GIO_LAUNCHED_DESKTOP_FILE"), std::nullopt);
    // Only the first equals sign separates name and value; later ones belong to the value.
    EXPECT_EQ(environValue(environ, "B"), "x=y");
    EXPECT_EQ(environValue(environ, "EMPTY"), "");
    EXPECT_EQ(environValue("", "A"), std::nullopt);

    // Blanks around the key and the value are dropped, as are the carriage returns of the line
    // ends.
    EXPECT_EQ(flatpakAppId("[Application]\r\nname = org.gnome.Fractal \r\n"), "org.gnome.Fractal");
    EXPECT_EQ(flatpakAppId("[Application]\nname=\n"), std::nullopt);
    EXPECT_EQ(flatpakAppId(""), std::nullopt);

    // The snap's name stands between "snap." and the next dot, and something must follow it before
    // the unit's ending. So "snap.lxd.daemon.service" gives "lxd", while "snap.firefox.scope"
    // gives nothing.
    EXPECT_EQ(snapNameFromCgroup("0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                 "snap.firefox.firefox-3f1a.scope\n"),
              "firefox");
    EXPECT_EQ(snapNameFromCgroup("0::/system.slice/snap.lxd.daemon.service\n"), "lxd");
    // "snapd" and "snap-core22" begin with the same letters, but no dot follows "snap", so neither
    // is the unit of a snap's program.
    EXPECT_EQ(snapNameFromCgroup("0::/system.slice/snapd.service\n"), std::nullopt);
    EXPECT_EQ(snapNameFromCgroup("0::/system.slice/snap-core22-1380.mount\n"), std::nullopt);
    EXPECT_EQ(snapNameFromCgroup("0::/app.slice/snap.firefox.scope\n"), std::nullopt);
}

// Without a folder argument readProcess uses the real /proc. That checks the reading against what
// the kernel writes, not just against the files ProcTree makes up.
TEST(OpenerOwnProcess, ThisProcessReadsFromTheRealProc) {
    const std::optional<ProcessInfo> self = readProcess(static_cast<int>(::getpid()));
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->pid, static_cast<int>(::getpid()));
    EXPECT_EQ(self->ppid, static_cast<int>(::getppid()));
    EXPECT_FALSE(self->argv.empty());
    EXPECT_FALSE(self->exe.empty());
}

}  // namespace
}  // namespace fw::opener
