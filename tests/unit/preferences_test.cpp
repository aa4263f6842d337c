/*
 * Checks the preferences from two sides: through the prefs functions and through QSettings opened
 * on the same INI file. The fixture gives a test a temporary home and reset in-process state, then
 * tests either plant values or raw bytes and load them, or call a setter and look at what reached
 * the file. Notification settings are read back from their notifier, because the load function
 * reports through it. Later tests cover whole files that cannot be used, which are moved to a .bad
 * name, and writes that cannot succeed, which raise PreferenceError.
 */
#include "settings/preferences.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace fw {
namespace {

using namespace std::chrono_literals;

class PreferencesTest : public ::testing::Test {
protected:
    test::TempHome home;
    // Some values outlive a test within the process, such as the tray flag that is read from the
    // file once. Without the reset, a value loaded by one test would answer for the next one.
    void SetUp() override { prefs::resetForTesting(); }
    // The temporary QSettings object dies at the end of the statement and writes the file then, so
    // a prefs call on the next line already finds the value.
    void store(const char* key, const QVariant& value) {
        QSettings(prefs::filePath(), QSettings::IniFormat).setValue(QLatin1String(key), value);
    }
    // Reads with Qt's own parser instead of prefs, so a setter is not checked by the code that
    // belongs to it.
    QVariant stored(const char* key) {
        return QSettings(prefs::filePath(), QSettings::IniFormat).value(QLatin1String(key));
    }
    // Puts exact bytes in place, for contents that QSettings would not write itself. The folder is
    // created first because some tests remove it, and the file is closed, with its bytes flushed,
    // when the helper returns.
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(prefs::filePath()).path());
        QFile file(prefs::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A file that cannot be opened gives a marker text, so it does not pass for an empty one.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // Every load operation at once, with what they wrote to the console.
    struct Loaded {
        bool darkMode = false;
        NotificationSettings notifications;
        QStringList favourites;
        int databaseVersion = 0;
        QString console;
    };
    // The capture spans the loads together, so a message repeated by a later load would show as a
    // second line. GoogleTest allows one stderr capture at a time, so callers must not hold one of
    // their own.
    Loaded loadAll() {
        Loaded loaded;
        testing::internal::CaptureStderr();
        loaded.darkMode = prefs::loadDarkMode();
        prefs::loadNotificationSettings();
        // The load function hands its result to the notifier, so the value has to be picked up
        // there after the call.
        loaded.notifications = notificationSettingsNotifier().value();
        loaded.favourites = prefs::favourites();
        loaded.databaseVersion = prefs::databaseVersion();
        loaded.console = QString::fromStdString(testing::internal::GetCapturedStderr());
        return loaded;
    }
};

// These defaults are what later tests compare against when a stored value or a whole file is
// rejected: light mode, debouncing on with 1000 ms, version 1 and no favourites.
TEST_F(PreferencesTest, DefaultsWhenNothingIsStored) {
    EXPECT_FALSE(prefs::loadDarkMode());
    EXPECT_FALSE(prefs::loadOpenMinimizedToSystemTray());
    prefs::loadNotificationSettings();
    EXPECT_EQ(notificationSettingsNotifier().value(), (NotificationSettings{true, 1000ms}));
    EXPECT_EQ(prefs::databaseVersion(), 1);
    EXPECT_TRUE(prefs::favourites().isEmpty());
    EXPECT_TRUE(prefs::filePath().endsWith(QStringLiteral("/config/forkwise/forkwise.conf")));
}

TEST_F(PreferencesTest, StoredDelaysAreCorrectedOnLoadButNotWrittenBack) {
    // Zero and negative delays count as unset and give the default of 1000. Positive ones are
    // limited to 250 to 5000, so 100 becomes 250 and 9000 becomes 5000, while 700 is in range and
    // stays.
    const std::pair<int, int> cases[] = {
        {0, 1000}, {-5, 1000}, {100, 250}, {9000, 5000}, {700, 700}};
    for (auto [storedMs, loadedMs] : cases) {
        store(prefs::kNotificationDebounceDelayMs, storedMs);
        prefs::loadNotificationSettings();
        EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay,
                  std::chrono::milliseconds(loadedMs))
            << storedMs;
        // The correction lives in memory: after loading 9000 as 5000 the file still says 9000.
        EXPECT_EQ(stored(prefs::kNotificationDebounceDelayMs).toInt(), storedMs);
    }
}

// The setter corrects before it stores, unlike the load, so here file and notifier must agree on
// the corrected number.
TEST_F(PreferencesTest, SetDelayTruncatesClampsAndNotifiesBeforeWriting) {
    int notified = 0;
    // The listener counts through a reference to notified, which is declared first and therefore
    // outlives the subscription.
    Subscription listening =
        notificationSettingsNotifier().listen([&](const NotificationSettings&) { ++notified; });
    // The value 300.9 tells truncation from rounding, which would give 301. The other two hit the
    // lower and upper limit.
    const std::pair<double, int> cases[] = {{100, 250}, {7000, 5000}, {300.9, 300}};
    for (auto [givenMs, storedMs] : cases) {
        prefs::setNotificationDebounceDelay(std::chrono::duration<double, std::milli>(givenMs));
        EXPECT_EQ(stored(prefs::kNotificationDebounceDelayMs).toInt(), storedMs) << givenMs;
        EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), storedMs);
    }
    // One notification for each of the three calls. The results 250, 5000 and 300 differ from one
    // another, so this says nothing about setting the same delay twice.
    EXPECT_EQ(notified, 3);
    // Switching debouncing off must leave the delay alone: it is still the 300 from the last pass
    // of the loop.
    prefs::setNotificationDebounceEnabled(false);
    EXPECT_FALSE(notificationSettingsNotifier().value().debounceEnabled);
    EXPECT_EQ(notificationSettingsNotifier().value().debounceDelay.count(), 300);
    EXPECT_FALSE(stored(prefs::kNotificationDebounceEnabled).toBool());
}

// After the first load the file is no longer consulted for this flag, so a change made behind the
// back of prefs goes unnoticed. The setter replaces the held value and the notifier's value.
TEST_F(PreferencesTest, OpenMinimisedIsReadOnceThenFollowsTheSetter) {
    store(prefs::kOpenMinimizedToSystemTray, true);
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
    store(prefs::kOpenMinimizedToSystemTray, false);  // not read again
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
    prefs::setOpenMinimizedToSystemTray(false);
    EXPECT_FALSE(prefs::loadOpenMinimizedToSystemTray());
    EXPECT_FALSE(openMinimizedToSystemTrayNotifier().value());
    prefs::setOpenMinimizedToSystemTray(true);
    EXPECT_TRUE(prefs::loadOpenMinimizedToSystemTray());
}

TEST_F(PreferencesTest, DarkModeAndListsPersist) {
    prefs::setDarkMode(true);
    EXPECT_TRUE(darkModeNotifier().value());
    // Changes the notifier without touching the file. The next load must read the file again and
    // put true back into the notifier, which is the opposite of how the tray flag behaves.
    darkModeNotifier().setValue(false);
    EXPECT_TRUE(prefs::loadDarkMode());
    EXPECT_TRUE(darkModeNotifier().value());
    prefs::setFavourites({QStringLiteral("Firefox:"), QStringLiteral("Google Chrome:Work")});
    EXPECT_EQ(prefs::favourites(), (QStringList{"Firefox:", "Google Chrome:Work"}));
    // A shorter list replaces the longer one entirely. A single entry has no comma in the INI
    // text, yet must still come back as a list.
    prefs::setFavourites({QStringLiteral("only")});
    EXPECT_EQ(prefs::favourites(), QStringList{QStringLiteral("only")});
}

// Texts that QSettings quotes or escapes; files written by either side read the same on the other.
TEST_F(PreferencesTest, FilesStayCompatibleWithQSettings) {
    // The inputs go from the empty list and a list with one null string to texts the INI format
    // has to protect. A leading @ introduces special values there, so the literal text @Invalid()
    // must not read back as an empty value. Commas, quotes, outer spaces, semicolons and line
    // breaks would otherwise split or cut an entry. The character 1 followed by a1 checks hex
    // escapes: written as \x1 with a plain a1 behind it, it would be read as one longer number.
    const QStringList lists[] = {
        {},
        {QString()},
        {QStringLiteral("Firefox:")},
        {QStringLiteral("@Invalid()")},
        {QStringLiteral("Firefox:"), QStringLiteral("Google Chrome:Work")},
        {QStringLiteral("a, b"), QStringLiteral("say \"hi\""), QStringLiteral("  padded "),
         QStringLiteral("@at"), QStringLiteral("back\\slash"), QStringLiteral("semi;colon=x"),
         QStringLiteral("tab\tnew\nline\r"), QStringLiteral("Caf\u00e9 \u65e5\u672c \U0001F600"),
         QString(QChar(1)) + QStringLiteral("a1"), QStringLiteral("#not a comment")},
    };
    for (const QStringList& list : lists) {
        SCOPED_TRACE(list.join(u'|').toStdString());
        prefs::setFavourites(list);
        // A null QString equals an empty one in this comparison, so the list with one null string
        // may come back holding an empty string.
        EXPECT_EQ(stored(prefs::kFavourites).toStringList(), list);
        EXPECT_EQ(prefs::favourites(), list);
        // Removes what prefs wrote, so the second half reads a file made by QSettings alone.
        QFile::remove(prefs::filePath());
        store(prefs::kFavourites, list);
        EXPECT_EQ(prefs::favourites(), list);
    }

    // Keys this version does not know survive its writes.
    QFile::remove(prefs::filePath());
    {
        // The inner scope ends this object, and so writes the file, before the setters below
        // rewrite it.
        QSettings settings(prefs::filePath(), QSettings::IniFormat);
        // The comma inside the second entry must stay quoted through the rewrites, or two entries
        // would come back as three. The next key sits in a group of its own and has a value
        // starting with @.
        settings.setValue(QStringLiteral("futureKey"), QStringList{"x", "y, z"});
        settings.setValue(QStringLiteral("Window/geometry"), QStringLiteral("@at =1"));
        settings.setValue(QLatin1String(prefs::kNotificationDebounceDelayMs), 700);
    }
    prefs::setDarkMode(true);
    prefs::setDatabaseVersion(2);
    prefs::setNotificationDebounceEnabled(false);
    QSettings settings(prefs::filePath(), QSettings::IniFormat);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_EQ(settings.value(QStringLiteral("futureKey")).toStringList(),
              (QStringList{"x", "y, z"}));
    EXPECT_EQ(settings.value(QStringLiteral("Window/geometry")).toString(),
              QStringLiteral("@at =1"));
    EXPECT_EQ(settings.value(QLatin1String(prefs::kDarkMode)).toBool(), true);
    EXPECT_EQ(settings.value(QLatin1String(prefs::kDatabaseVersion)).toInt(), 2);
    // Compared as text, because toBool would also accept other spellings of false.
    EXPECT_EQ(settings.value(QLatin1String(prefs::kNotificationDebounceEnabled)).toString(),
              QStringLiteral("false"));
    // The 700 was not loaded in this test. A setter that wrote the whole notification settings
    // from memory would have replaced it.
    EXPECT_EQ(settings.value(QLatin1String(prefs::kNotificationDebounceDelayMs)).toInt(), 700);
}

// QSettings decodes these forms into binary values (an oversized one makes it reserve memory for
// billions of items); here they are text that is not a value of the key's type.
TEST_F(PreferencesTest, BinaryValueFormsAreNeverDecoded) {
    const struct {
        // A raw line of the file; the doubled backslashes are single ones there.
        const char* line;
        // A null pointer skips the comparison with QSettings for that case.
        const char* qsettingsReads;  // what QSettings makes of it, where that is harmless
    } cases[] = {
        {"darkMode=@Variant(\\0\\0\\0\\x1\\x1)", "true"},
        {"darkMode=@ByteArray(true)", "true"},
        {"notificationDebounceEnabled=@ByteArray(false)", "false"},
        {"notificationDebounceDelayMs=@ByteArray(300)", "300"},
        {"databaseVersion=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)", "2"},
        {"favourites=@ByteArray(Firefox:)", "Firefox:"},
        {"favourites=Firefox:, @ByteArray(Chrome:)", nullptr},
        {"favourites=@Variant(\\0\\0\\0\\xb\\x7f\\xff\\xff\\xff)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // QSettings addresses keys of the General group without a prefix, which is why the bare
        // key is enough for the lookup below.
        writeFile(QByteArray("[General]\n") + c.line + "\n");
        if (c.qsettingsReads) {
            const QString key = QString::fromLatin1(c.line).section(u'=', 0, 0);
            EXPECT_EQ(QSettings(prefs::filePath(), QSettings::IniFormat).value(key).toString(),
                      QLatin1String(c.qsettingsReads));
        }
        // A decoded value would show, since true, false, 300 and 2 all differ from the defaults
        // expected here. In the mixed favourites line one binary entry empties the whole list,
        // including the plain Firefox entry.
        const Loaded loaded = loadAll();
        EXPECT_FALSE(loaded.darkMode);
        EXPECT_EQ(loaded.notifications, (NotificationSettings{true, 1000ms}));
        EXPECT_TRUE(loaded.favourites.isEmpty());
        EXPECT_EQ(loaded.databaseVersion, 1);
        // A value of the wrong type is dropped silently; the console line is kept for files that
        // cannot be used as a whole.
        EXPECT_EQ(loaded.console, QString());
        // The file itself is fine: it stays.
        EXPECT_TRUE(QFileInfo(prefs::filePath()).isFile());
    }
}

TEST_F(PreferencesTest, AnUnusableFileIsSetAsideOnceAndTheDefaultsApply) {
    const QByteArray settings = "[General]\ndarkMode=true\ndatabaseVersion=2\n";
    QByteArray tooLarge = settings;
    // The text starts with 42 bytes and a pass adds 1003, so 1046 passes reach 1049180 bytes. The
    // cut to 1048576 falls inside the last comment line, which keeps the contents valid: size
    // alone makes this file unusable, and one byte less makes it usable.
    while (tooLarge.size() < 1048576) {
        tooLarge += "; " + QByteArray(1000, 'x') + "\n";
    }
    tooLarge.truncate(1048576);
    QByteArray justSmallEnough = tooLarge.left(1048575);
    const QString path = prefs::filePath();
    const struct {
        const char* name;
        // Creates the thing found at the path; it runs after the folder has been removed, so it
        // has to recreate that too.
        std::function<void()> make;
        bool usable;
        bool aside;  // a regular file whose bytes are kept in the .bad file
    } cases[] = {
        {"a folder", [&] { QDir().mkpath(path); }, false, false},
        {"a pipe",
         [&] {
             QDir().mkpath(QFileInfo(path).path());
             // A plain open for reading would wait for a writer that does not exist, so this case
             // also shows that loading does not hang.
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         false, false},
        {"1 MiB", [&] { writeFile(tooLarge); }, false, true},
        {"binary", [&] { writeFile(settings + QByteArray("\0\1\2", 3)); }, false, true},
        {"not key=value lines", [&] { writeFile(settings + "this is no setting\n"); }, false, true},
        {"unclosed group", [&] { writeFile(settings + "[Other\nk=v\n"); }, false, true},
        {"just under 1 MiB", [&] { writeFile(justSmallEnough); }, true, false},
        {"comments and blank lines", [&] { writeFile("; note\n\n# more\n" + settings); }, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file and the .bad file of the case before.
        QDir(QFileInfo(path).path()).removeRecursively();
        c.make();
        // Read for regular files only, as opening the pipe here would block the test.
        const QByteArray before = c.aside ? contents(path) : QByteArray();
        const Loaded first = loadAll();
        // The planted settings say true and 2, so the defaults false and 1 prove that even the
        // good lines ahead of a broken one were ignored.
        EXPECT_EQ(first.darkMode, c.usable);
        EXPECT_EQ(first.databaseVersion, c.usable ? 2 : 1);
        if (c.usable) {
            EXPECT_EQ(first.console, QString());
            continue;
        }
        const QStringList lines = first.console.split(u'\n', Qt::SkipEmptyParts);
        // Four loads give one line: the first moves the file away and the others find nothing
        // there.
        ASSERT_EQ(lines.size(), 1) << first.console.toStdString();
        EXPECT_TRUE(lines[0].startsWith(path + QStringLiteral(": "))) << lines[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
        if (c.aside) {
            EXPECT_EQ(contents(path + QStringLiteral(".bad")), before);
        }
        // Set aside once: later reads find no file and say nothing; a write starts afresh.
        EXPECT_EQ(loadAll().console, QString());
        prefs::setDarkMode(true);
        EXPECT_TRUE(loadAll().darkMode);
        // The .bad entry can be a folder, a pipe or a regular file. This call handles the folder
        // and the next one the rest.
        QDir(path + QStringLiteral(".bad")).removeRecursively();
        QFile::remove(path + QStringLiteral(".bad"));
    }
}

// Fails for root too: the preferences folder's parent is a regular file.
TEST_F(PreferencesTest, AFailedWriteIsRaisedWithThePathAndTheCause) {
    const QString folder = QFileInfo(prefs::filePath()).path();
    // A regular file takes the folder's name, so neither creating the folder nor opening a file
    // inside it can work, whatever rights the user has.
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"setDarkMode", [] { prefs::setDarkMode(true); }},
        {"setOpenMinimizedToSystemTray", [] { prefs::setOpenMinimizedToSystemTray(true); }},
        {"setNotificationDebounceEnabled", [] { prefs::setNotificationDebounceEnabled(false); }},
        {"setNotificationDebounceDelay", [] { prefs::setNotificationDebounceDelay(700ms); }},
        {"setFavourites", [] { prefs::setFavourites({QStringLiteral("Firefox:")}); }},
        {"setDatabaseVersion", [] { prefs::setDatabaseVersion(2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            // Reached when the setter returned normally. An exception of another type is not
            // caught below, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "no error raised";
        } catch (const PreferenceError& error) {
            EXPECT_TRUE(error.message().contains(prefs::filePath())) << error.what();
            // Which cause is named depends on the step that fails: going through the regular file,
            // or creating a folder where it already stands.
            EXPECT_TRUE(error.message().contains(QStringLiteral("Not a directory")) ||
                        error.message().contains(QStringLiteral("exists")))
                << error.what();
        }
    }
    // Reading the same place is no error: nothing is stored there.
    const Loaded loaded = loadAll();
    // The setDarkMode(true) that failed above must not show up in a later load.
    EXPECT_FALSE(loaded.darkMode);
    EXPECT_EQ(loaded.console, QString());
}

}  // namespace
}  // namespace fw
