// Writes a picture of every page of the main window, of the browser and snooze screens, of the
// "Open Link" window and of the rule editor and its condition dialogs, in the light and the dark
// look, into the folder given as the only argument ("<page>-<light|dark>.png"). The window is the
// program's own (same frame, same hooks) over a private home: a store of a few dozen links in every
// status and a few rules, three installed browsers with Forkwise as the default (Firefox with
// profiles and containers).

#include "app/forkwise_app.h"
#include "app/main_hooks.h"
#include "app/services.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "intents/url_intent_store.h"
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_results.h"
#include "rules/rule_store.h"
#include "settings/preferences.h"
#include "store/database.h"
#include "ui/dialogs/add_edit_rule_dialog.h"
#include "ui/dialogs/cron_matcher_dialog.h"
#include "ui/dialogs/label_matcher_dialog.h"
#include "ui/dialogs/time_of_day_dialog.h"
#include "ui/dialogs/url_matcher_dialog.h"
#include "ui/link_label.h"
#include "ui/main_view.h"
#include "ui/main_window.h"
#include "ui/navigator.h"
#include "ui/open_link_prompt_window.h"
#include "ui/page.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/widgets/browser_list.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <any>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

using fw::Micros;

// Times are counted in microseconds, so a minute is 60,000,000 and an hour 3,600,000,000, which is
// already too big for 32 bits. Multiply by these constants rather than by plain int products.
constexpr Micros kMinute = 60'000'000;
constexpr Micros kHour = 60 * kMinute;
constexpr Micros kDay = 24 * kHour;

// Creates the parent folder first, since opening a file for writing does not create folders. The
// result of mkpath is not needed: if the folder is missing, the open fails and the caller gets
// false. A short write also counts as failure.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Installed browsers as the desktop lists them; Forkwise is the default for web links.
bool writeDesktop(const QString& home) {
    // The folders used below have to agree with the environment main sets: "share" is both
    // XDG_DATA_HOME and XDG_DATA_DIRS, "config" is XDG_CONFIG_HOME, and ".mozilla" sits directly
    // under HOME.
    const QString apps = home + QStringLiteral("/share/applications/");
    // The "%u" added after the command is the desktop-entry code for a single URL. With /bin/true
    // as the command, an entry names a program that does nothing when started.
    auto entry = [](const char* name, const char* exec) {
        return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec +
               " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"
               "Categories=Network;WebBrowser;\n";
    };
    // The chain stops at the first file that cannot be written, and main then gives up before it
    // creates the application.
    return writeFile(apps + QStringLiteral("firefox.desktop"), entry("Firefox", "/bin/true")) &&
           writeFile(apps + QStringLiteral("chromium.desktop"), entry("Chromium", "/bin/true")) &&
           writeFile(apps + QStringLiteral("forkwise.desktop"), entry("Forkwise", "/bin/true")) &&
           // The index the desktop keeps of who handles what (update-desktop-database's).
           writeFile(
               apps + QStringLiteral("mimeinfo.cache"),
               "[MIME Cache]\n"
               "x-scheme-handler/http=firefox.desktop;chromium.desktop;forkwise.desktop;\n"
               "x-scheme-handler/https=firefox.desktop;chromium.desktop;forkwise.desktop;\n") &&
           writeFile(home + QStringLiteral("/config/mimeapps.list"),
                     "[Default Applications]\nx-scheme-handler/http=forkwise.desktop\n"
                     "x-scheme-handler/https=forkwise.desktop\n") &&
           // Firefox's profiles, one with containers.
           writeFile(home + QStringLiteral("/.mozilla/firefox/profiles.ini"),
                     "[Profile0]\nName=Personal\nIsRelative=1\nPath=p.personal\n\n"
                     "[Profile1]\nName=Work\nIsRelative=1\nPath=w.work\n\n"
                     "[InstallA1B2C3D4]\nDefault=p.personal\n") &&
           writeFile(home + QStringLiteral("/.mozilla/firefox/w.work/containers.json"),
                     R"({"version":5,"identities":[
                         {"userContextId":3,"public":true,"l10nID":"userContextBanking.label"},
                         {"userContextId":6,"public":true,"name":"Clients"}]})");
}

// A null title, description or notes leaves that field of the intent untouched; a link without
// labels has an empty string. The url and labels are read as Latin-1, the other texts as UTF-8, so
// non-ASCII characters belong only in the latter.
struct FixtureLink {
    const char* url;
    const char* title;
    const char* description;
    const char* labels;  // comma-separated
    const char* notes;
};

// Order matters: fillStore derives the age, status and browser of a link from its running number,
// so the first entry becomes the newest link. Inserting or removing an entry shifts these for all
// that follow. The map link has neither title, description, labels nor notes, which puts a link
// with nothing but its address in the pictures.
const FixtureLink kLinks[] = {
    {"https://docs.python.org/3/library/asyncio-task.html", "Coroutines and Tasks",
     "High-level APIs to work with coroutines and tasks.", "work,python", nullptr},
    {"https://news.ycombinator.com/item?id=38112211", "Show HN: A tiny SQL engine in 2,000 lines",
     nullptr, "reading", "Compare with the storage notes"},
    {"https://github.com/qt/qtbase/blob/dev/src/widgets/itemviews/qlistview.cpp",
     "qtbase/qlistview.cpp at dev", "Qt Base (Core, Gui, Widgets, Network, ...)", "work,qt",
     nullptr},
    {"https://www.bbc.co.uk/news/science-environment-67250002", "Comet flyby seen from orbit",
     "Images sent back overnight show the nucleus in detail.", "news", nullptr},
    {"https://en.wikipedia.org/wiki/Fast_inverse_square_root", "Fast inverse square root", nullptr,
     "reading", nullptr},
    {"https://meet.example.com/standup-team-blue", "Team stand-up", nullptr, "meetings",
     "Daily, 9:30"},
    {"https://calendar.example.com/event?eid=ab12cd", "Quarterly planning", nullptr, "meetings",
     nullptr},
    {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "Conference talk: Undo that scales", nullptr,
     "video,later", nullptr},
    {"https://lwn.net/Articles/950000/", "A look at the 6.7 merge window", nullptr, "reading",
     nullptr},
    {"https://shop.example.org/cart/checkout?step=2", "Checkout", nullptr, "personal", nullptr},
    {"https://stackoverflow.com/questions/1083164/qt-frameless-window-resize",
     "Resizing a frameless window", nullptr, "work,qt", "The accepted answer is dated"},
    {"https://mail.example.com/thread/77821", "Re: contract draft v3", nullptr, "work",
     "Reply before Friday"},
    {"https://www.theguardian.com/technology/2023/nov/02/ai-summit", "What the summit agreed",
     nullptr, "news", nullptr},
    {"https://arxiv.org/abs/2310.06825", "Efficient memory for long contexts",
     "We present a method for ...", "reading,papers", nullptr},
    {"https://recipes.example.net/lentil-soup", "Red lentil soup", nullptr, "personal", nullptr},
    {"https://gitlab.example.com/infra/deploy/-/merge_requests/412", "Deploy: pin base images",
     nullptr, "work,review", nullptr},
    {"https://www.openstreetmap.org/#map=15/52.5200/13.4050", nullptr, nullptr, "", nullptr},
    {"https://bugs.example.org/show_bug.cgi?id=18544", "Bug 18544 - crash on resume", nullptr,
     "work,bugs", nullptr},
    {"https://weather.example.com/forecast/berlin", "Berlin, 10-day forecast", nullptr, "personal",
     nullptr},
    {"https://blog.example.dev/posts/rust-async-drop", "Async drop, revisited", nullptr, "reading",
     nullptr},
};

// Builds the intent as it would be when just added. Status, chosen browser and action times are
// left for fillStore to set.
fw::URLIntent makeIntent(const FixtureLink& link, Micros created) {
    fw::URLIntent intent{QString::fromLatin1(link.url)};
    intent.created = created;
    if (link.title) {
        intent.title = QString::fromUtf8(link.title);
    }
    if (link.description) {
        intent.description = QString::fromUtf8(link.description);
    }
    // "work,python" gives two labels. Skipping empty parts matters for "", which would otherwise
    // split into one label with no text.
    const QStringList labels =
        QString::fromLatin1(link.labels).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!labels.isEmpty()) {
        intent.labels = labels;
    }
    if (link.notes) {
        intent.notes = QString::fromUtf8(link.notes);
    }
    return intent;
}

// Rule texts for parseRuleDsl, stored in this order. The fifth mixes a trailing comment and a
// commented-out condition into its layout, and both lines of the last are commented out, so the
// pictures also cover rules that are more than plain conditions.
const char* const kRules[] = {
    "when url is added and domain contains \"meet.example.com\"\n"
    "then select browser \"Chromium\" and immediately open",
    "when url is added and domain contains \"youtube.com\"\n"
    "then add label \"video\" and show window",
    "when url is added and domain is \"shop.example.org\"\nthen dismiss",
    "when url is added and path starts with \"/docs\"\nthen select browser \"Firefox\"",
    "when (url is added) and (\n"
    "  domain is \"work.example\" // the intranet\n"
    "  # or domain is \"old.work.example\"\n"
    "  or path starts with \"/jira\")\n"
    "then add label \"work\" and snooze time \"In 1 hour\"",
    "# when url is added and scheme is \"file\"\n# then show window and take focus",
};
// Paired with kRules by index; fillStore puts each name in front of its text as a comment line.
const char* const kRuleNames[] = {"Meetings in Chromium", "Label videos",     "No shopping",
                                  "Docs in Firefox",      "Work links later", "Local files (off)"};
// fillStore runs its index over kRules alone, so a missing name would be read past the end of this
// array. This turns that into a build error.
static_assert(std::size(kRules) == std::size(kRuleNames));

// Fills the store with two rounds of kLinks and then the rules, all inside one write call.
// Everything follows from `now` and the running number n, so two runs differ only by the clock. A
// std::exception thrown here ends the run in main with exit code 1.
void fillStore(fw::Database& db, Micros now) {
    const QString browsers[] = {QStringLiteral("Firefox"), QStringLiteral("Chromium")};
    db.write([&]() {
        int n = 0;
        // Two rounds over 20 links make 40 intents. As 20 is a multiple of 4, a link gets the same
        // status in both rounds, but it is older in the second.
        for (int round = 0; round < 2; ++round) {
            for (const FixtureLink& link : kLinks) {
                // Each link is 97 minutes older than the one before: n = 0 was added 13 minutes
                // ago, n = 1 110 minutes ago and n = 39 3,796 minutes ago, a little over two and a
                // half days. This spreads the links over several dates.
                const Micros created = now - (n * 97 + 13) * kMinute;
                fw::URLIntent intent = makeIntent(link, created);
                // Cycles through the values 0 to 3 of the enumeration, ten links for each. A
                // status with a value above 3 would not turn up without a change here.
                const auto status = static_cast<fw::URLIntentStatus>(n % 4);
                // Every third link (n = 2, 5, 8 and so on) keeps no chosen browser; the others
                // alternate, with Firefox for even n and Chromium for odd n.
                if (n % 3 != 2) {
                    intent.selectBrowserName = browsers[n % 2];
                }
                // The intent is stored before its status changes, so it enters the store as newly
                // added and the action recorded below then moves it on.
                fw::intent_store::put(db, intent);
                fw::URLIntentAction entry;
                // Five minutes after the link was added. The youngest link is 13 minutes old, so
                // no action lies in the future.
                entry.created = created + 5 * kMinute;
                switch (status) {
                    // A pending link has had nothing done to it, so no action is recorded and the
                    // prepared entry is dropped.
                    case fw::URLIntentStatus::pending:
                        break;
                    case fw::URLIntentStatus::seen:
                        intent.status = status;
                        intent.lastOpened = entry.created;
                        entry.action = fw::URLIntentActions::opened;
                        // Set from n alone, so an opened link names a browser here even where
                        // selectBrowserName was left unset above.
                        entry.browserName = browsers[n % 2];
                        fw::intent_store::recordAction(db, intent, entry);
                        break;
                    case fw::URLIntentStatus::dismissed:
                        intent.status = status;
                        intent.lastDismissed = entry.created;
                        entry.action = fw::URLIntentActions::dismissed;
                        fw::intent_store::recordAction(db, intent, entry);
                        break;
                    case fw::URLIntentStatus::scheduled:
                        intent.status = status;
                        // Counted from now, not from the time the link was added, so even an old
                        // link is still asleep when pictured: n = 3 wakes in 12 hours and n = 39
                        // in 120. The action gets the same time, to keep the history in step with
                        // the link.
                        intent.snoozedUntil = now + (n + 1) * 3 * kHour;
                        entry.action = fw::URLIntentActions::scheduled;
                        entry.snoozedUntil = intent.snoozedUntil;
                        entry.snoozeOption = QStringLiteral("Later today");
                        fw::intent_store::recordAction(db, intent, entry);
                        break;
                }
                ++n;
            }
        }
        // Positions start at 1 and follow the order of kRules.
        std::int64_t position = 1;
        for (std::size_t i = 0; i < std::size(kRules); ++i) {
            // The name as the text's first line: a name set beside the text would not match
            // it, and the store would then keep the rule's fields without its layout.
            fw::Rule rule =
                fw::parseRuleDsl(QStringLiteral("// ") + QString::fromUtf8(kRuleNames[i]) + u'\n' +
                                 QString::fromUtf8(kRules[i]));
            // The rule text does not carry a position, so it is set after parsing and before the
            // rule is stored.
            rule.position = position++;
            fw::rule_store::put(db, rule);
        }
    });
}

// Runs the event loop until `done` or the time is up.
bool settle(const std::function<bool()>& done, int ms = 5000) {
    // processEvents returns as soon as nothing is waiting, or after about 20 ms; the short sleep
    // keeps the loop from using a whole core while it waits for threads or timers. A condition
    // that already holds returns without handling any events.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Asked once more, so a condition met during the last turn counts as success even if the time
    // ran out in that same turn.
    return done();
}

// The condition never holds, so this runs events for the full 300 ms. Used before each picture, it
// gives layouts, repaints and short timers time to finish; the result of settle means nothing
// here.
void drain() {
    settle([]() { return false; }, 300);
}

// The rule editor, in both of its modes, and each condition dialog, over a rule of the store.
bool pictureRuleDialogs(QWidget& window, const fw::Rule& rule, const QString& output,
                        const QString& suffix) {
    // Shows the dialog without blocking, lets it settle, pictures it and closes it again. It is
    // closed before the result is looked at, so a failed save leaves no dialog open over the
    // window.
    const auto save = [&](QDialog& dialog, const char* name) {
        dialog.show();
        drain();
        const QString file = QString::fromLatin1(name) + suffix;
        // grab() renders the widget itself rather than copying the screen, so windows lying on top
        // do not matter. save() picks the PNG format from the file's ending.
        const bool saved = dialog.grab().save(output + QLatin1Char('/') + file);
        dialog.close();
        if (!saved) {
            std::fprintf(stderr, "forkwise-screenshots: cannot write %s\n", qPrintable(file));
        }
        return saved;
    };
    // The dialogs live on the stack although the window is their parent. Each removes itself from
    // the parent when this function returns, so the window does not delete them a second time.
    fw::AddEditRuleDialog editor(rule, QStringLiteral("Edit "),
                                 fw::BrowsersPubSubReplay::instance(),
                                 fw::FavouritesStore::instance(), &window);
    editor.resize(600, 900);
    if (!save(editor, "rule-editor-form")) {
        return false;
    }
    // The same editor is used again for its second mode. It is closed at this point, but click()
    // works on a hidden button as long as the button is enabled, and save shows the dialog again
    // at its new size.
    editor.textModeButton()->click();
    editor.resize(600, 520);
    if (!save(editor, "rule-editor-text")) {
        return false;
    }
    // A matcher on a query argument's value needs the argument's name besides the values to look
    // for, so this sample fills in more than one on the host or path would.
    fw::RuleUrlMatcher url;
    url.component = fw::URLComponent::queryArgValue;
    url.op = fw::RuleUrlMatchOperation::contains;
    url.argName = QStringLiteral("utm_source");
    url.values = {QStringLiteral("newsletter"), QStringLiteral("feed")};
    fw::UrlMatcherDialog urlDialog(url, &window);
    fw::LabelMatcherDialog labelDialog(
        fw::RuleLabelMatcher{fw::RuleLabelMatchOperation::hasAnyOf,
                             {QStringLiteral("work"), QStringLiteral("later")}},
        &window);
    // Opened without an existing time, unlike the other three dialogs, which start from a
    // filled-in condition.
    fw::TimeOfDayDialog timeDialog(std::nullopt, &window);
    // Every 15 minutes in the hours 9 to 17, Monday to Friday: the first time of a day is 9:00 and
    // the last 17:45.
    fw::CronMatcherDialog cronDialog(QStringLiteral("*/15 9-17 * * mon-fri"), &window);
    // Stops at the first dialog that cannot be saved. With the two editor pictures this makes six
    // files, the number main adds to its count.
    return save(urlDialog, "url-matcher") && save(labelDialog, "label-matcher") &&
           save(timeDialog, "time-of-day") && save(cronDialog, "cron-matcher");
}

}  // namespace

// The order is fixed: private home, environment, application, store contents, then the window and
// its pictures. Exit code 2 means wrong usage and 1 that a step failed; the first failure ends the
// run, and pictures written until then stay in the folder. There is no exec(): events run only
// inside settle and drain.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: forkwise-screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    // Deletes its folder when main returns. It is declared before the application, engine and
    // window, so those are destroyed while the folder still exists.
    QTemporaryDir home;
    if (!home.isValid() || !writeDesktop(home.path())) {
        std::fprintf(stderr, "forkwise-screenshots: cannot prepare a private home\n");
        return 1;
    }
    // Before anything reads them: the private home replaces the user's for the whole run.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    // Replaces the system-wide data folders as well. With only XDG_DATA_HOME changed, the desktop
    // entries installed on this machine would still be on the search path.
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());  // 0700, as a runtime folder must be
    // Only the browsers above: none that this machine's Flatpak or snapd installed.
    qputenv("FORKWISE_SYSTEM_ROOT", home.path().toUtf8());

    // Qt sees only the program name, so it does not try to read the output folder as an option.
    // QApplication keeps a reference to this variable, which therefore has to live as long as the
    // application.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("forkwise"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forkwise"));
    QApplication::setApplicationVersion(QStringLiteral(FW_VERSION));
    // Dialogs and prompt windows open and close throughout the run, and none of them may end the
    // application.
    QApplication::setQuitOnLastWindowClosed(false);

    fw::StoreHandle& store = fw::DatabaseSingleton::handle();
    try {
        // Done before the engine and the window exist, so they start on a store that already holds
        // the links and rules.
        fillStore(store.database(), fw::Clock::now());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "forkwise-screenshots: fixture store: %s\n", error.what());
        return 1;
    }

    fw::Engine engine(store);
    fw::NotificationService notifications(fw::NotificationEventQueue::_singleton());
    const fw::Services services{store,
                                engine,
                                fw::IncomingURLQueue::_singleton(),
                                fw::RuleResultsToExecuteQueue::_singleton(),
                                fw::NotificationEventQueue::_singleton(),
                                notifications};
    fw::AppHooks hooks = fw::mainInstanceHooks(services);
    // Taken before hooks is moved into the application below. This shared pointer is what the wait
    // for the browser list looks at.
    const std::shared_ptr<fw::FirstBrowserList> browsers = hooks.browsers;
    hooks.ui.quit = []() {};  // nothing here ends the run but the end of the pictures
    fw::ForkwiseApp::Options options;
    // Set outright instead of asking the desktop, so the outcome does not depend on the machine.
    options.trayAvailable = true;
    fw::ForkwiseApp forkwise(services, std::move(hooks), options);
    forkwise.initState();
    fw::MainWindow& window = forkwise.mainWindow();
    // A fixed size keeps the pictures comparable from run to run.
    window.resize(1100, 720);
    window.move(0, 0);
    fw::MainView& view = forkwise.mainView();
    // The browser list and the application information arrive from the event loop.
    if (!settle([&]() {
            // An empty browser list counts as arrived too; has_value() only tells whether there
            // has been an answer. The version line contains "Loading" until the application
            // information is in. If both are not there within settle's five seconds, the run
            // fails.
            return browsers->browsers().has_value() &&
                   !view.versionLine()->text().contains(QLatin1String("Loading"));
        })) {
        std::fprintf(stderr, "forkwise-screenshots: the main view never finished loading\n");
        return 1;
    }
    drain();

    // The result is not checked here: if the folder cannot be created, the first save below fails
    // and names its file.
    QDir().mkpath(output);
    int written = 0;
    for (const bool dark : {false, true}) {
        // The same window is used for both looks. The change has the drain of the first page to
        // take effect before anything is pictured.
        fw::prefs::setDarkMode(dark);
        for (const fw::Page page : fw::kPages) {
            view.showPage(page);
            drain();
            // Lower case with dashes for spaces: a title "Some Page" would give
            // "some-page-light.png". Two titles that come out the same would overwrite each
            // other's picture.
            const QString name =
                fw::pageTitle(page).toLower().replace(QLatin1Char(' '), '-') +
                (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            if (!window.grab().save(output + QLatin1Char('/') + name)) {
                std::fprintf(stderr, "forkwise-screenshots: cannot write %s\n", qPrintable(name));
                return 1;
            }
            ++written;
        }
        // The screens a link's browser button and "Snooze" open, over the newest pending link.
        const std::vector<fw::URLIntent> pending = fw::intent_store::pending(store.database());
        // A std::any can only be read back as the exact type put in, so each route is paired with
        // the argument type of its own page. With no pending link, the browser screen gets an
        // empty intent instead of reading the front of an empty vector.
        const std::pair<const char*, std::any> routes[] = {
            {fw::SelectBrowserPage::kRoute,
             fw::SelectBrowserPageArguments{pending.empty() ? fw::URLIntent() : pending.front()}},
            {fw::SnoozeUrlPage::kRoute, fw::SnoozeUrlPageArguments{}},
        };
        for (const auto& [route, argument] : routes) {
            if (!forkwise.navigator().pushNamed(QLatin1String(route), argument)) {
                std::fprintf(stderr, "forkwise-screenshots: cannot open %s\n", route);
                return 1;
            }
            drain();
            const QString name =
                QString::fromLatin1(route).toLower() +
                (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            const bool saved = window.grab().save(output + QLatin1Char('/') + name);
            // Popped before the result is checked and before the next route is pushed, so the
            // screens do not pile up and the next look starts from the main view again.
            forkwise.navigator().pop();
            if (!saved) {
                std::fprintf(stderr, "forkwise-screenshots: cannot write %s\n", qPrintable(name));
                return 1;
            }
            ++written;
        }
        // The window a rule that prompts opens, over the newest pending link.
        {
            // The braces around this part end the prompt's life before the rule dialogs are
            // pictured.
            fw::PromptStart start;
            start.windowId = 1;
            start.url = pending.empty() ? QStringLiteral("https://docs.example.co.uk/guide")
                                        : pending.front().url;
            // Takes any arguments and answers with a refusal text, so one lambda serves both
            // callbacks whatever their parameters are. Nothing is opened from the prompt.
            const auto refuse = [](auto&&...) { return QStringLiteral("not while picturing"); };
            fw::OpenLinkPromptWindow prompt(start, fw::BrowsersPubSubReplay::instance(),
                                            fw::FavouritesStore::instance(), {refuse, refuse});
            prompt.resize(480, 520);
            prompt.show();
            // The default button becoming enabled is taken as the sign that the browsers have been
            // listed; a picture taken earlier would show an unfinished window.
            if (!settle([&]() { return prompt.openDefaultButton()->isEnabled(); })) {
                std::fprintf(stderr,
                             "forkwise-screenshots: the Open Link window never listed "
                             "the browsers\n");
                return 1;
            }
            drain();
            const QString name =
                dark ? QStringLiteral("open-link-dark.png") : QStringLiteral("open-link-light.png");
            if (!prompt.grab().save(output + QLatin1Char('/') + name)) {
                std::fprintf(stderr, "forkwise-screenshots: cannot write %s\n", qPrintable(name));
                return 1;
            }
            ++written;

            // "More" on the first card: the browsers and their profiles above the prompt.
            if (!prompt.moreButtons().isEmpty()) {
                // Reached only if the prompt has such a button. Without one, the run goes on with
                // one picture fewer in this look and does not fail.
                prompt.moreButtons().front()->click();
                if (!settle([&]() {
                        // The page may not exist right after the click, so the pointer is tested
                        // before it is used. An empty state text means that the list has no
                        // message to show in place of browsers.
                        return prompt.profilesPage() &&
                               prompt.profilesPage()->browserList()->stateText().isEmpty();
                    })) {
                    std::fprintf(stderr,
                                 "forkwise-screenshots: the Open Link window's profiles page "
                                 "never listed the browsers\n");
                    return 1;
                }
                drain();
                const QString more = dark ? QStringLiteral("open-link-more-dark.png")
                                          : QStringLiteral("open-link-more-light.png");
                if (!prompt.grab().save(output + QLatin1Char('/') + more)) {
                    std::fprintf(stderr, "forkwise-screenshots: cannot write %s\n",
                                 qPrintable(more));
                    return 1;
                }
                ++written;
            }
        }
        // Read back from the store instead of parsed again, so the editor shows a rule as the
        // program itself would load it.
        const std::vector<fw::Rule> rules = fw::rule_store::allInOrder(store.database());
        if (rules.empty() || !pictureRuleDialogs(window, rules.front(), output,
                                                 dark ? QStringLiteral("-dark.png")
                                                      : QStringLiteral("-light.png"))) {
            return 1;
        }
        // Two editor modes and four condition dialogs. pictureRuleDialogs reports only success or
        // failure, so this number must change along with the pictures it takes.
        written += 6;
    }
    std::printf("forkwise-screenshots: %d pictures in %s\n", written, qPrintable(output));
    // Called after the last picture, while the engine, notifications and services are still alive:
    // they are declared before forkwise and so destroyed after it.
    forkwise.dispose();
    return 0;
}
