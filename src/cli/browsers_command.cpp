/*
 * Lists the installed browsers, opens one of them, and registers Forkwise as the user's browser or
 * takes that back. browsersCommand hands "open" to one function and everything else to the
 * listing. Opening looks up the browser and then its profile by name, and passes both to
 * openBrowser. The lookups return pointers into the data they were given and have written their
 * error line when they return null. Wrong usage or an unknown name returns 2, a browser that does
 * not start returns 1.
 */
#include "cli/browsers_command.h"

#include "browsers/browser_discover.h"
#include "browsers/browser_registration.h"
#include "browsers/open_browser.h"
#include "cli/arguments.h"
#include "core/console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw::cli {

namespace {

// Gives null for a missing text, so that the key stays in the object and differs from an empty
// text.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject browserToJson(const Browser& browser) {
    QJsonArray profiles;
    for (const BrowserProfile& profile : browser.profiles) {
        profiles.append(
            QJsonObject{{QStringLiteral("name"), profile.name},
                        {QStringLiteral("isDefault"), profile.isDefault},
                        {QStringLiteral("isGuest"), profile.isGuest},
                        {QStringLiteral("isPrivate"), profile.isPrivate},
                        {QStringLiteral("avatarUrl"), optionalText(profile.avatarUrl)},
                        {QStringLiteral("container"), optionalText(profile.container)}});
    }
    // defaultFor keeps two cases apart: null when it is not set, and an array, even an empty one,
    // when it is.
    return QJsonObject{
        {QStringLiteral("name"), browser.name},
        {QStringLiteral("defaultFor"),
         browser.defaultFor ? QJsonValue(QJsonArray::fromStringList(*browser.defaultFor))
                            : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("executable"), browser.executable},
        {QStringLiteral("icon"), optionalText(browser.icon)},
        {QStringLiteral("isSelf"), browser.isSelf},
        {QStringLiteral("profileManagerArgument"), optionalText(browser.profileManagerArgument)},
        {QStringLiteral("profileArgument"), optionalText(browser.profileArgument)},
        {QStringLiteral("guestArgument"), optionalText(browser.guestArgument)},
        {QStringLiteral("privateArgument"), optionalText(browser.privateArgument)},
        {QStringLiteral("profiles"), profiles},
    };
}

int list(const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto read = Arguments::read(*findCommand(QStringLiteral("browsers")), args, err);
    if (!read) {
        return 2;
    }
    // A mistyped subcommand ends up here as an operand, which is why the message speaks of an
    // unknown command: "browsers opne" is reported by that name.
    if (!read->operands().isEmpty()) {
        return usageError(
            err, QStringLiteral("unknown command \"browsers %1\"").arg(read->operands().front()));
    }
    const bool json = read->has("--json");
    const std::vector<Browser> browsers = getBrowsers();
    if (json) {
        QJsonArray array;
        for (const Browser& browser : browsers) {
            array.append(browserToJson(browser));
        }
        // With no browser found this still writes an empty array, while the text form below writes
        // nothing.
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    for (const Browser& browser : browsers) {
        QStringList marks;
        // Tests whether the list is set, not whether it has entries.
        if (browser.defaultFor) {
            marks << QStringLiteral("default");
        }
        if (browser.isSelf) {
            marks << QStringLiteral("self");
        }
        // Escaping keeps a control character in a name or path from breaking the layout of the
        // list. With both marks the first line reads "NAME (default, self)".
        out << escapeControlCharacters(browser.name)
            << (marks.isEmpty() ? QString() : QStringLiteral(" (") + marks.join(u", ") + u')')
            << "\n    " << escapeControlCharacters(browser.executable) << "\n";
        for (const BrowserProfile& profile : browser.profiles) {
            out << "    - " << escapeControlCharacters(profile.name)
                << (profile.isDefault ? " (default)" : "") << (profile.isGuest ? " (guest)" : "")
                << (profile.isPrivate ? " (private window)" : "")
                << (profile.container ? " (container)" : "") << "\n";
        }
    }
    return 0;
}

// Gives "A", "B" for the names A and B. Control characters are left in, as usageError escapes the
// whole message.
QString quotedNames(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) {
        quoted.append(u'"' + name + u'"');
    }
    return quoted.join(QLatin1String(", "));
}

// Two passes, so that an exact match wins wherever it stands: among "Work" and "work", the name
// "work" finds the second, though a single loop ignoring case would stop at the first. Among equal
// names the earliest is taken. The pointer is into items and holds only while that vector lives
// unchanged.
template <typename Item>
const Item* chooseByName(const std::vector<Item>& items, const QString& name) {
    for (const Item& item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    for (const Item& item : items) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &item;
        }
    }
    return nullptr;
}

int open(const QStringList& args, QTextStream& err) {
    const auto read = Arguments::read(*findCommand(QStringLiteral("browsers open")), args, err);
    if (!read) {
        return 2;
    }
    if (read->operands().isEmpty()) {
        return usageError(err, QStringLiteral("browsers open needs the NAME of a browser"));
    }
    // The first operand is the browser and the rest are links, so "browsers open NAME a b" opens a
    // and b, and NAME alone passes an empty list.
    const QString name = read->operands().front();
    const QStringList urls = read->operands().mid(1);
    // Kept in a variable until the end of the function because browser points into it.
    const std::vector<Browser> browsers = getBrowsers();
    const Browser* browser = chooseBrowser(browsers, name, err);
    if (!browser) {
        return 2;
    }
    // Stays empty without --profile, which leaves openBrowser to act without a chosen profile.
    std::optional<BrowserProfile> profile;
    if (const auto profileName = read->value("--profile")) {
        const BrowserProfile* found = chooseProfile(*browser, *profileName, err);
        if (!found) {
            return 2;
        }
        profile = *found;
    }
    const bool profileManager = read->has("--profile-manager");
    const BrowserLaunch launch = openBrowser(*browser, profile, profileManager, urls);
    // The names were right but the start failed, hence status 1 instead of 2.
    if (!launch.started()) {
        err << "forkwisectl: " << launch.error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

// The result points into browsers, so the caller must keep that vector; passing a temporary would
// leave the pointer dangling.
const Browser* chooseBrowser(const std::vector<Browser>& browsers, const QString& name,
                             QTextStream& err) {
    if (const Browser* found = chooseByName(browsers, name)) {
        return found;
    }
    QStringList names;
    for (const Browser& browser : browsers) {
        names.append(browser.name);
    }
    // An empty list gets its own wording, since "the browsers are" would be followed by nothing.
    usageError(err,
               names.isEmpty()
                   ? QStringLiteral("no browser named \"%1\"; no browser is installed").arg(name)
                   : QStringLiteral("no browser named \"%1\"; the browsers are %2")
                         .arg(name, quotedNames(names)));
    return nullptr;
}

// The result points into browser.profiles and is valid only as long as that browser is.
const BrowserProfile* chooseProfile(const Browser& browser, const QString& name, QTextStream& err) {
    if (const BrowserProfile* found = chooseByName(browser.profiles, name)) {
        return found;
    }
    QStringList names;
    for (const BrowserProfile& profile : browser.profiles) {
        names.append(profile.name);
    }
    usageError(err, names.isEmpty()
                        ? QStringLiteral("\"%1\" has no profiles").arg(browser.name)
                        : QStringLiteral("\"%1\" has no profile named \"%2\"; its profiles are %3")
                              .arg(browser.name, name, quotedNames(names)));
    return nullptr;
}

int browsersCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Only the first word is compared: in "browsers --json open" the word goes to the listing,
    // which refuses it as an operand.
    if (!args.isEmpty() && args.front() == u"open") {
        return open(args.mid(1), err);
    }
    return list(args, out, err);
}

int registerCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        return usageError(err, QStringLiteral("register takes no arguments"));
    }
    // Runs before anything is printed, so the success line appears only after it has returned.
    const QStringList notes = registerAsBrowser();
    out << "Registered " << userApplicationsFolder() << "/" << kSelfDesktopId
        << " as the default browser of this user\n";
    // Notes are added to the output and leave the exit status at 0.
    for (const QString& note : notes) {
        out << "Note: " << note << "\n";
    }
    return 0;
}

int unregisterCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        return usageError(err, QStringLiteral("unregister takes no arguments"));
    }
    const UnregisterOutcome outcome = unregisterAsBrowser();
    // Finding nothing to remove also counts as success, so a script may run the command twice. The
    // notes are printed in both cases.
    if (outcome.removed) {
        out << "Removed Forkwise's browser registration\n";
    } else {
        out << "Forkwise was not registered as a browser: there was nothing to remove\n";
    }
    for (const QString& note : outcome.notes) {
        out << "Note: " << note << "\n";
    }
    return 0;
}

}  // namespace fw::cli
