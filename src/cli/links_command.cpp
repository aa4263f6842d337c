/*
 * Carries out the `links` commands, apart from `add`, which it passes on. linksCommand has the
 * arguments split and picks one handler. The handlers that just read ask the store directly; those
 * that change links check their operands and options first, then go through changeLinks, which
 * runs an operation on each link in one transaction and gives back the links as stored, ready for
 * printing. A wrong argument ends with an error line before anything is changed. A problem met
 * inside the transaction is thrown as a Refusal, which undoes the changes and becomes the exit
 * status in the program's main file.
 */
#include "cli/links_command.h"

#include "browsers/browser_discover.h"
#include "browsers/browser_list.h"
#include "cli/arguments.h"
#include "cli/browsers_command.h"
#include "cli/json_output.h"
#include "cli/links_add_command.h"
#include "cli/time_argument.h"
#include "core/console.h"
#include "intents/snooze_time.h"
#include "intents/url_intent_store.h"
#include "models/link_operations.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fw::cli {

namespace {

// Handed to LinkOperations so that no status is left out there; which of them a command accepts is
// decided in its own handler.
const std::vector<URLIntentStatus> kAllStatuses = {URLIntentStatus::pending, URLIntentStatus::seen,
                                                   URLIntentStatus::dismissed,
                                                   URLIntentStatus::scheduled};

// Local time, cut to the minute: 14:05:59 shows as 14:05. The result has 16 characters, the width
// of the CREATED column in `list`, and the form that --until takes.
QString minuteText(Micros micros) {
    return toLocalDateTime(micros).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Gives an empty string both for a link without a label list and for one whose list is empty.
QString labelsText(const URLIntent& intent) {
    return intent.labels ? escapeControlCharacters(intent.labels->join(QLatin1String(", ")))
                         : QString();
}

// The operations of the link pages, over links of every status: what the window does to a
// link, the command line does the same way.
class Writes {
public:
    explicit Writes(StoreHandle& store)
        : m_browsers([] { return std::vector<Browser>(); }),
          m_operations(store, m_engine, RuleResultsToExecuteQueue::_singleton(), m_browsers,
                       kAllStatuses) {}
    LinkOperations& operations() { return m_operations; }

private:
    // Only the page's rule runs use it, and no command runs them.
    Engine m_engine;
    // Browsers are found by the command itself, before it writes.
    BrowsersPubSubReplay m_browsers;
    // Declared last because its constructor is handed the two members above: members are built in
    // the order of their declaration and destroyed in reverse, so both exist for as long as this
    // one does.
    LinkOperations m_operations;
};

// Runs `change(operations, intent)` on each link of `ids`, in one transaction: a Refusal, or an
// operation that does not end done, takes back every change. Returns the links as stored
// afterwards.
template <typename Change>
std::vector<URLIntent> changeLinks(StoreHandle& store, const std::vector<std::int64_t>& ids,
                                   Change&& change) {
    // Has to outlive the write below, since `change` gets a reference to the operations inside it.
    Writes writes(store);
    Database& db = store.database();
    return db.write([&]() {
        std::vector<URLIntent> changed;
        for (const std::int64_t id : ids) {
            // Read inside the transaction, after the changes to the ids before it, so `change`
            // judges the link as it stands now and not as it was when the command began.
            const std::optional<URLIntent> intent = intent_store::findById(db, id);
            if (!intent) {
                throw Refusal(QStringLiteral("no link with id %1").arg(id));
            }
            const OperationOutcome outcome = change(writes.operations(), *intent);
            if (!outcome.isDone()) {
                // An operation that failed gives exit status 1, any other outcome that is not done
                // gives 2, in line with the two numbers overviewHelp describes.
                throw Refusal(QStringLiteral("link %1: %2").arg(id).arg(outcome.message),
                              outcome.kind == OperationOutcome::Kind::failed ? 1 : 2);
            }
            // `intent` still holds the state before the change, so the link is read again for the
            // output. Were it gone, value() would throw, and the write would not end normally.
            changed.push_back(intent_store::findById(db, id).value());
        }
        return changed;
    });
}

// The ids of `texts`, each once, in order; nothing (and an error line) when one is no id.
std::optional<std::vector<std::int64_t>> readIds(const QStringList& texts, QTextStream& err) {
    std::vector<std::int64_t> ids;
    for (const QString& text : texts) {
        // The first bad text ends the reading, and the callers read all ids before they write, so
        // one mistyped id among many leaves every link as it was.
        const auto id = readId(text, err);
        if (!id) {
            return std::nullopt;
        }
        // Without this, `links dismiss 7 7` would meet link 7 already dismissed the second time,
        // and that refusal would undo the first change too. The ids 7, 3, 7 become 7, 3.
        if (std::find(ids.begin(), ids.end(), *id) == ids.end()) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Prints an array even for a single link, and passes no history entries to intentToJson. `links
// show` prints one object with its history instead.
void printJson(QTextStream& out, const std::vector<URLIntent>& intents) {
    QJsonArray array;
    for (const URLIntent& intent : intents) {
        array.append(intentToJson(intent, {}));
    }
    out << QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// Builds the text of a refusal, for example "link 12 is seen; only pending links can be snoozed".
QString refusedStatus(const URLIntent& intent, const char* only) {
    return QStringLiteral("link %1 is %2; %3")
        .arg(intent.id)
        .arg(code(intent.status))
        .arg(QLatin1String(only));
}

// Reads every option into the filter before it asks for the database, so a wrong option is
// reported without a query. An option that was not given leaves its filter field without a value.
int list(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    if (!args.operands().isEmpty()) {
        return usageError(err, QStringLiteral("links list takes no operands, not \"%1\"")
                                   .arg(args.operands().front()));
    }
    intent_store::Filter filter;
    for (const QString& text : args.values("--status")) {
        const auto status = urlIntentStatusFromCode(text);
        if (!status) {
            return usageError(err, QStringLiteral("unknown status \"%1\" (pending, seen, "
                                                  "dismissed, scheduled)")
                                       .arg(text));
        }
        filter.statuses.push_back(*status);
    }
    filter.label = args.value("--label");
    filter.opener = args.value("--opener");
    filter.search = args.value("--search");
    if (const auto text = args.value("--since")) {
        // The current time is passed in because a text such as "2h" counts back from it.
        const auto since = readSince(*text, Clock::now());
        if (!since) {
            return usageError(err, QStringLiteral("--since takes \"YYYY-MM-DD HH:MM\", "
                                                  "\"YYYY-MM-DD\" or a time ago such as \"2h\", "
                                                  "not \"%1\"")
                                       .arg(*text));
        }
        // Times are whole microseconds, so one less is enough: for a TIME of 5,000,000 the bound
        // becomes 4,999,999, and a link created at exactly 5,000,000 is still listed, as "at or
        // after" promises.
        filter.createdAfter = *since - 1;  // the filter's bound is exclusive
    }
    if (const auto text = args.value("--limit")) {
        bool ok = false;
        const int limit = text->toInt(&ok);
        // toInt clears `ok` for text such as "10x" and for a number too large for an int; 0 and
        // negative numbers convert well and are caught by the second test.
        if (!ok || limit <= 0) {
            return usageError(
                err, QStringLiteral("--limit takes a number above 0, not \"%1\"").arg(*text));
        }
        filter.limit = limit;
    }
    Database& db = store.database();
    const std::vector<URLIntent> intents = intent_store::find(db, filter);
    if (args.has("--json")) {
        QJsonArray array;
        for (const URLIntent& intent : intents) {
            array.append(intentToJson(intent, intent_store::actionsOf(db, intent.id)));
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    // With --json the function has returned by now, with an empty array when nothing matched, so
    // this sentence belongs to the text output alone.
    if (intents.empty()) {
        out << "No links.\n";
        return 0;
    }
    // The widths must match those of the rows below: 16 is the length of minuteText's result, and
    // 10 leaves room for "scheduled" and "dismissed" with 9 letters each. The URL stands last
    // because its length varies.
    out << QStringLiteral("%1  %2  %3  %4\n")
               .arg(QStringLiteral("ID"), -8)
               .arg(QStringLiteral("STATUS"), -10)
               .arg(QStringLiteral("CREATED"), -16)
               .arg(QStringLiteral("URL"));
    for (const URLIntent& intent : intents) {
        // The URL goes in with the last arg() call. It may contain text such as %20, which a
        // further arg() call could take for a place marker and replace.
        QString line = QStringLiteral("%1  %2  %3  %4")
                           .arg(intent.id, -8)
                           .arg(code(intent.status), -10)
                           .arg(minuteText(intent.created), -16)
                           .arg(escapeControlCharacters(intent.url));
        // A snooze time is shown just for a link that is scheduled now, whatever snoozedUntil
        // holds in another status.
        if (intent.status == URLIntentStatus::scheduled && intent.snoozedUntil) {
            line += QStringLiteral("  until ") + minuteText(*intent.snoozedUntil);
        }
        if (intent.labels && !intent.labels->isEmpty()) {
            line += QStringLiteral("  labels: ") + labelsText(intent);
        }
        out << line << "\n";
    }
    return 0;
}

// Words one history entry and adds the optional parts that are stored, for example "opened in
// NAME, profile P" or plain "opened". The names come back as stored, so the caller has to escape
// the result before printing it.
QString historyText(const URLIntentAction& entry) {
    if (!entry.action) {
        return QStringLiteral("(unknown)");
    }
    switch (*entry.action) {
        case URLIntentActions::opened: {
            QString text = QStringLiteral("opened");
            if (entry.browserName) {
                text += QStringLiteral(" in ") + *entry.browserName;
            }
            if (entry.browserProfileName) {
                text += QStringLiteral(", profile ") + *entry.browserProfileName;
            }
            return text;
        }
        case URLIntentActions::dismissed:
            return QStringLiteral("dismissed");
        case URLIntentActions::scheduled: {
            QString text = QStringLiteral("snoozed");
            if (entry.snoozedUntil) {
                text += QStringLiteral(" until ") + minuteText(*entry.snoozedUntil);
            }
            if (entry.snoozeOption) {
                text += QStringLiteral(" (") + *entry.snoozeOption + u')';
            }
            return text;
        }
        case URLIntentActions::restored:
            return QStringLiteral("restored");
    }
    // Each of the four cases returns, so this is reached by a value outside them. A new action
    // needs its own case, or its history line stays empty.
    return {};
}

// The one link a command names by its id; none, with the one error line said, when the
// command has not exactly one operand, the operand is not an id, or no link has that id.
std::optional<URLIntent> theOneLink(StoreHandle& store, const Arguments& args, const char* command,
                                    QTextStream& err) {
    if (args.operands().size() != 1) {
        usageError(err, QStringLiteral("%1 takes one ID").arg(QLatin1String(command)));
        return std::nullopt;
    }
    const auto id = readId(args.operands().front(), err);
    if (!id) {
        return std::nullopt;
    }
    std::optional<URLIntent> intent = intent_store::findById(store.database(), *id);
    // There is no return here: the empty `intent` goes back below, and the caller takes it as the
    // sign that the error line has been written.
    if (!intent) {
        usageError(err, QStringLiteral("no link with id %1").arg(*id));
    }
    return intent;
}

int show(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const std::optional<URLIntent> intent = theOneLink(store, args, "links show", err);
    if (!intent) {
        return 2;
    }
    Database& db = store.database();
    const std::vector<URLIntentAction> actions = intent_store::actionsOf(db, intent->id);
    if (args.has("--json")) {
        out << QJsonDocument(intentToJson(*intent, actions)).toJson(QJsonDocument::Indented);
        return 0;
    }
    // Leaves out a row whose value is missing or empty, so callers can pass optional fields as
    // they are. The width of 15 is that of the longest name, "Last dismissed:". Values are escaped
    // here, once for all rows.
    const auto field = [&](const char* name, const std::optional<QString>& value) {
        if (value && !value->isEmpty()) {
            out << QStringLiteral("%1 %2\n")
                       .arg(QLatin1String(name), -15)
                       .arg(escapeControlCharacters(*value));
        }
    };
    // Passes a missing time on as a missing text, which `field` then skips.
    const auto time = [](const std::optional<Micros>& micros) -> std::optional<QString> {
        return micros ? std::optional(minuteText(*micros)) : std::nullopt;
    };
    out << "Link " << intent->id << "\n";
    field("URL:", intent->url);
    field("Status:", code(intent->status));
    field("Received:", minuteText(intent->created));
    if (intent->status == URLIntentStatus::scheduled) {
        field("Snoozed until:", time(intent->snoozedUntil));
    }
    field("Labels:", intent->labels ? intent->labels->join(QLatin1String(", ")) : QString());
    if (intent->selectBrowserName) {
        field("Browser:", *intent->selectBrowserName + (intent->selectBrowserProfileName
                                                            ? QStringLiteral(", profile ") +
                                                                  *intent->selectBrowserProfileName
                                                            : QString()));
    }
    field("Last opened:", time(intent->lastOpened));
    field("Last dismissed:", time(intent->lastDismissed));
    field("Title:", intent->title);
    field("Description:", intent->description);
    field("Notes:", intent->notes);
    if (actions.empty()) {
        // The spaces bring "none" to the column where the values above start, after 15 characters
        // and a space.
        out << "History:        none\n";
        return 0;
    }
    out << "History:\n";
    for (const URLIntentAction& entry : actions) {
        // Escaped as a whole, because historyText may have put stored browser, profile and snooze
        // names into the line.
        out << "  " << minuteText(entry.created) << "  "
            << escapeControlCharacters(historyText(entry)) << "\n";
    }
    return 0;
}

// The ids of a command that changes links, each at least once.
std::optional<std::vector<std::int64_t>> idOperands(const Arguments& args, const char* command,
                                                    QTextStream& err) {
    if (args.operands().isEmpty()) {
        usageError(err, QStringLiteral("%1 needs the ID of a link").arg(QLatin1String(command)));
        return std::nullopt;
    }
    return readIds(args.operands(), err);
}

// `line` gives the words before the colon for one changed link and is not called with --json. The
// links passed in are those changeLinks read back, so the JSON shows the state after the change.
void report(QTextStream& out, const Arguments& args, const std::vector<URLIntent>& changed,
            const std::function<QString(const URLIntent&)>& line) {
    if (args.has("--json")) {
        printJson(out, changed);
        return;
    }
    for (const URLIntent& intent : changed) {
        out << escapeControlCharacters(line(intent)) << ": " << escapeControlCharacters(intent.url)
            << "\n";
    }
}

int dismiss(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const auto ids = idOperands(args, "links dismiss", err);
    if (!ids) {
        return 2;
    }
    const auto changed = changeLinks(store, *ids, [](LinkOperations& ops, const URLIntent& intent) {
        // A refusal for one link undoes the others: with the ids 4 and 5, where 5 is already seen,
        // link 4 stays undismissed as well.
        if (intent.status != URLIntentStatus::pending &&
            intent.status != URLIntentStatus::scheduled) {
            throw Refusal(
                refusedStatus(intent, "only pending and scheduled links can be dismissed"));
        }
        return ops.dismiss(intent.id);
    });
    report(out, args, changed, [](const URLIntent& intent) {
        return QStringLiteral("Dismissed link %1").arg(intent.id);
    });
    return 0;
}

int restore(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const auto ids = idOperands(args, "links restore", err);
    if (!ids) {
        return 2;
    }
    const auto changed = changeLinks(store, *ids, [](LinkOperations& ops, const URLIntent& intent) {
        // Three ways: a pending link is refused, a scheduled one has its snooze cancelled, and the
        // rest leave the switch for the plain restore after it.
        switch (intent.status) {
            case URLIntentStatus::pending:
                throw Refusal(QStringLiteral("link %1 is pending already").arg(intent.id));
            case URLIntentStatus::scheduled:
                // What "Cancel Snooze" does: pending at once, without running the rules.
                return ops.cancelSnooze(intent.id);
            case URLIntentStatus::seen:
            case URLIntentStatus::dismissed:
                break;
        }
        return ops.restore(intent.id);
    });
    report(out, args, changed, [](const URLIntent& intent) {
        return QStringLiteral("Restored link %1").arg(intent.id);
    });
    return 0;
}

// The snooze time the options of `links snooze` name; nothing (and an error line) when they
// name none, or a time that is not in the future.
std::optional<SnoozeTime> chosenSnoozeTime(const Arguments& args, QTextStream& err) {
    // Counts the options that were given, so that none and two or more are both refused. The last
    // branch below relies on this when it reads --to without a check.
    const int given = static_cast<int>(args.value("--until").has_value()) +
                      static_cast<int>(args.value("--for").has_value()) +
                      static_cast<int>(args.value("--to").has_value());
    if (given != 1) {
        usageError(err, QStringLiteral("links snooze takes one of --until, --for and --to"));
        return std::nullopt;
    }
    // Taken once, so that --for and the final test use the same instant. A length of 0 would then
    // give exactly `now`, which that test refuses.
    const Micros now = Clock::now();
    // The label stays "custom" for --until and --for, which set just the time; --to replaces label
    // and time together.
    SnoozeTime chosen{QStringLiteral("custom"), 0};
    if (const auto text = args.value("--until")) {
        const auto time = readLocalTime(*text);
        if (!time) {
            usageError(err, QStringLiteral("--until takes a local time as \"YYYY-MM-DD HH:MM\", "
                                           "not \"%1\"")
                                .arg(*text));
            return std::nullopt;
        }
        chosen.time = *time;
    } else if (const auto text = args.value("--for")) {
        const auto duration = readDuration(*text);
        if (!duration) {
            usageError(err, QStringLiteral("--for takes a length of time such as \"30m\", \"2h\", "
                                           "\"1d\" or \"1h30m\", not \"%1\"")
                                .arg(*text));
            return std::nullopt;
        }
        // For "1h30m" this is now plus 5,400,000,000 microseconds.
        chosen.time = now + *duration;
    } else {
        // Neither --until nor --for has a value here and exactly one option was given, so --to has
        // one.
        const QString name = *args.value("--to");
        const std::vector<SnoozeTime> times = snoozeTimes();
        const auto found = std::find_if(times.begin(), times.end(), [&](const SnoozeTime& time) {
            return time.label.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (found == times.end()) {
            QStringList labels;
            for (const SnoozeTime& time : times) {
                labels.append(u'"' + time.label + u'"');
            }
            // Both texts go in with one arg() call, which does not look for place markers in what
            // it inserts; a name containing "%2" is printed as typed.
            usageError(err, QStringLiteral("no snooze time named \"%1\"; the snooze times are %2")
                                .arg(name, labels.join(QLatin1String(", "))));
            return std::nullopt;
        }
        chosen = *found;
    }
    // As on the snooze screen: a time that has come already would wake the link at once.
    if (chosen.time <= now) {
        // A custom time is shown by itself; a named one is quoted with its time in brackets, so
        // the user sees which moment the name stood for.
        usageError(err, QStringLiteral("%1 is not in the future")
                            .arg(chosen.label == u"custom"
                                     ? minuteText(chosen.time)
                                     : QStringLiteral("\"%1\" (%2)")
                                           .arg(chosen.label, minuteText(chosen.time))));
        return std::nullopt;
    }
    return chosen;
}

int snooze(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const auto ids = idOperands(args, "links snooze", err);
    if (!ids) {
        return 2;
    }
    // Worked out once and before the write, so all the links of one command get the same time and
    // a wrong time changes nothing.
    const auto time = chosenSnoozeTime(args, err);
    if (!time) {
        return 2;
    }
    const auto changed =
        changeLinks(store, *ids, [&](LinkOperations& ops, const URLIntent& intent) {
            // A link that is snoozed already is refused too; `links restore` makes it pending,
            // after which it can be given another time.
            if (intent.status != URLIntentStatus::pending) {
                throw Refusal(refusedStatus(intent, "only pending links can be snoozed"));
            }
            return ops.snooze(intent.id, *time);
        });
    report(out, args, changed, [&](const URLIntent& intent) {
        return QStringLiteral("Snoozed link %1 until %2")
            .arg(intent.id)
            .arg(minuteText(time->time));
    });
    return 0;
}

int label(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    if (args.operands().isEmpty()) {
        return usageError(err, QStringLiteral("links label needs the ID of a link"));
    }
    const auto id = readId(args.operands().front(), err);
    if (!id) {
        return 2;
    }
    QStringList added;
    QStringList removed;
    for (const QString& word : args.operands().mid(1)) {
        const bool remove = word.startsWith(u'-');
        // One sign at most is taken off: "-work" removes "work", while "+work" and "work" both add
        // it. A sign with nothing but spaces after it leaves an empty text and is refused below.
        const QString text = (remove || word.startsWith(u'+') ? word.mid(1) : word).trimmed();
        if (text.isEmpty()) {
            return usageError(err, QStringLiteral("\"%1\" names no label").arg(word));
        }
        (remove ? removed : added).append(text);
    }
    const auto changed =
        changeLinks(store, {*id}, [&](LinkOperations& ops, const URLIntent& intent) {
            QStringList labels = intent.labels.value_or(QStringList());
            // The store tells labels apart without regard to letter case, and so does removing.
            labels.removeIf([&](const QString& label) {
                // The words to remove were trimmed when they were read, so the stored label is
                // trimmed for the comparison as well.
                return removed.contains(label.trimmed(), Qt::CaseInsensitive);
            });
            // Removal comes first, so a label named with both signs ends up on the link. This lets
            // "-work +Work" change the spelling of a stored "work".
            return ops.setLabels(intent.id, labels + added);
        });
    if (args.has("--json")) {
        printJson(out, changed);
        return 0;
    }
    // changeLinks returns one link for each id or throws, so there is a first element.
    const URLIntent& intent = changed.front();
    if (intent.labels && !intent.labels->isEmpty()) {
        out << "Link " << intent.id << " labels: " << labelsText(intent) << "\n";
    } else {
        out << "Link " << intent.id << " has no labels\n";
    }
    return 0;
}

int open(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const std::optional<URLIntent> intent = theOneLink(store, args, "links open", err);
    if (!intent) {
        return 2;
    }
    Database& db = store.database();
    // The browser asked for, else the link's selected one, else the one it was last opened with:
    // as "Open" and "Re-open" of the link pages choose.
    std::optional<QString> browserName = args.value("--browser");
    std::optional<QString> profileName = args.value("--profile");
    // The stored profile is looked up just in this branch, because it belongs to the stored
    // browser. With --browser and no --profile, the browser is opened without a profile.
    if (!browserName) {
        std::optional<QString> storedProfile;
        if (intent->selectBrowserName && !intent->selectBrowserName->isEmpty()) {
            browserName = intent->selectBrowserName;
            storedProfile = intent->selectBrowserProfileName;
        } else {
            // The call takes a list of ids and gets one, so the first entry, if there is one,
            // belongs to this link. An entry with a missing or empty browser name counts as none.
            const auto opened = intent_store::lastOpenedActions(db, {intent->id});
            if (!opened.empty() && opened.front().browserName &&
                !opened.front().browserName->isEmpty()) {
                browserName = opened.front().browserName;
                storedProfile = opened.front().browserProfileName;
            }
        }
        if (!browserName) {
            return usageError(err, QStringLiteral("link %1 has no browser selected; name one with "
                                                  "--browser NAME")
                                       .arg(intent->id));
        }
        // A --profile from the command line wins over the stored one, even when the browser itself
        // was taken from the link.
        if (!profileName) {
            profileName = storedProfile;
        }
    }
    // Kept until the function ends, because `browser` points into this vector and the lambdas
    // below still use it.
    const std::vector<Browser> browsers = getBrowsers();
    const Browser* browser = chooseBrowser(browsers, *browserName, err);
    if (!browser) {
        return 2;
    }
    std::optional<BrowserProfile> profile;
    // An empty name counts as no profile. The two cases inside differ: a profile asked for with
    // --profile must exist, or the command stops before anything is opened.
    if (profileName && !profileName->isEmpty()) {
        if (args.value("--profile")) {
            const BrowserProfile* found = chooseProfile(*browser, *profileName, err);
            if (!found) {
                return 2;
            }
            profile = *found;
        } else if (const BrowserProfile* found = browser->findProfile(*profileName)) {
            // A stored profile that is gone opens the browser's own entry, as on the pages.
            profile = *found;
        }
    }
    // Opening goes through changeLinks like the other changes, so an openIn that does not end done
    // is reported with the link's id and the matching exit status.
    const auto changed =
        changeLinks(store, {intent->id}, [&](LinkOperations& ops, const URLIntent& link) {
            return ops.openIn(link.id, *browser, profile);
        });
    report(out, args, changed, [&](const URLIntent& link) {
        return QStringLiteral("Opened link %1 in %2")
            .arg(link.id)
            .arg(browser->name +
                 (profile ? QStringLiteral(", profile ") + profile->name : QString()));
    });
    return 0;
}

}  // namespace

int linksCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto subcommand = Arguments::readSubcommand(QStringLiteral("links"), args, err);
    if (!subcommand) {
        return 2;
    }
    // Both names refer into `subcommand`, which therefore has to stay in scope while the handler
    // runs.
    const auto& [sub, read] = *subcommand;
    if (sub == u"list") {
        return list(store, read, out, err);
    }
    if (sub == u"add") {
        return linksAddCommand(store, read, out, err);
    }
    if (sub == u"show") {
        return show(store, read, out, err);
    }
    if (sub == u"open") {
        return open(store, read, out, err);
    }
    if (sub == u"dismiss") {
        return dismiss(store, read, out, err);
    }
    if (sub == u"restore") {
        return restore(store, read, out, err);
    }
    if (sub == u"snooze") {
        return snooze(store, read, out, err);
    }
    // There is no test for "label" here: a name not compared above ends up in this call, so a new
    // subcommand needs its own test before it.
    return label(store, read, out, err);
}

}  // namespace fw::cli
