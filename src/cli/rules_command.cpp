/*
 * Runs the `forkwisectl rules` subcommands over rule text files and the rule store, and turns a
 * rule into JSON. Text comes from a file or standard input through readRuleFile, which splits it
 * and keeps the line each rule starts on, and then through parseAll, which builds the Rule values.
 * check, fmt, import and the loader handed to simulate share that path, so they report errors
 * alike. import parses the whole input before it writes anything, so a syntax error leaves the
 * stored rules as they were. Results go to `out`, errors and warnings to `err`, and the int
 * returned is the exit code.
 */
#include "cli/rules_command.h"

#include "cli/arguments.h"
#include "cli/rules_edit_command.h"
#include "cli/rules_simulate_command.h"
#include "core/console.h"
#include "intents/snooze_time.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace fw::cli {

namespace {

// An unset text becomes null while a set but empty one becomes "", so a reader of the JSON can
// tell the two apart.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Null stands for a flag the rule does not set, which is distinct from one set to false.
QJsonValue triState(const std::optional<bool>& flag) {
    return flag ? QJsonValue(*flag) : QJsonValue(QJsonValue::Null);
}

// An unset list becomes null and a set but empty one becomes []. `convert` turns one item into
// something a QJsonArray can hold.
template <typename T, typename Convert>
QJsonValue list(const std::optional<T>& items, Convert convert) {
    if (!items) {
        return QJsonValue::Null;
    }
    QJsonArray array;
    for (const auto& item : *items) {
        array.append(convert(item));
    }
    return array;
}

// Passes a string through unchanged, so that `list` can also be used for lists of plain strings.
QJsonValue text(const QString& value) {
    return value;
}

// The rule texts of a file (or standard input) and the file line each starts on.
struct RuleFile {
    // The path as given, or "-" for standard input; it is the prefix of the messages about this
    // file.
    QString name;
    QStringList texts;
    // Runs parallel to `texts`: firstLines[i] belongs to texts[i], and messages about rule i
    // depend on that pairing.
    std::vector<int> firstLines;
};

// Looks at the first operand only, so a caller has to rule out extra ones itself. On false the
// failure has already been written to `err`.
bool readRuleFile(const QStringList& args, QTextStream& in, QTextStream& err, RuleFile& file) {
    const QString path = args.isEmpty() ? QStringLiteral("-") : args.front();
    file.name = path;
    QString content;
    if (path == u"-") {
        content = in.readAll();
    } else {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly)) {
            err << "forkwisectl: cannot read " << path << ": " << input.errorString() << "\n";
            return false;
        }
        // Bytes that are not valid UTF-8 turn into replacement characters here instead of making
        // the read fail.
        content = QString::fromUtf8(input.readAll());
    }
    file.texts = splitRuleTexts(content, &file.firstLines);
    return true;
}

// The texts of the active "time between" conditions of a condition tree that are no time.
void collectNonTimes(const RuleCondition& node, QStringList& found) {
    // Returning before the recursion leaves out the whole subtree of a disabled condition,
    // including children that are not disabled themselves.
    if (node.disabled) {
        return;
    }
    for (const RuleCondition& child : node.children) {
        collectNonTimes(child, found);
    }
    // The type is tested only after the children were visited, so conditions nested in a node of
    // another type are still found.
    if (node.type != QLatin1String(RuleCondition::kTimeOfDayMatch)) {
        return;
    }
    for (const char* key : {"start", "end"}) {
        // An absent key yields an empty text, which is put to the same test. Duplicates are kept:
        // a condition with the same bad text as start and end leads to two warnings.
        const QString text = node.params.value(QLatin1String(key)).toString();
        if (!Timestamp::isTimeText(text)) {
            found.append(text);
        }
    }
}

// What makes a rule that parses still do something other than its author meant, or nothing.
QStringList ruleWarnings(const Rule& rule) {
    QStringList warnings;
    if (rule.disabled) {
        return warnings;
    }
    QStringList nonTimes;
    if (rule.conditions) {
        collectNonTimes(*rule.conditions, nonTimes);
    }
    for (const QString& text : nonTimes) {
        warnings.append(QStringLiteral("\"%1\" in \"time between\" is no time of day (H:MM or "
                                       "HH:MM), so it reads as 00:00")
                            .arg(text));
    }
    if (rule.triggers.empty()) {
        warnings.append(QStringLiteral("the rule has no trigger, so it never applies"));
    } else {
        // The stored lists hold exactly the conditions that are not marked with "#".
        const bool noCondition = !rule.urlMatches && !rule.openerMatches && !rule.labelMatches &&
                                 !rule.hasStatusMatches && !rule.duringTimeOfDayMatches &&
                                 !rule.cronMatches;
        // Only rules with a trigger get this far, so a rule with neither trigger nor condition is
        // warned about its trigger alone. An unset flag counts as false.
        if (noCondition && (rule.dismiss.value_or(false) || rule.ignore.value_or(false))) {
            warnings.append(QStringLiteral(
                "the rule has no active condition and dismisses or ignores, so it does that to "
                "every link"));
        }
    }
    if (rule.snoozeTime && !snoozeTimeByLabel(*rule.snoozeTime)) {
        warnings.append(QStringLiteral("snooze time \"%1\" is not one of the named times, so it "
                                       "changes nothing")
                            .arg(*rule.snoozeTime));
    }
    return warnings;
}

// Parses every rule of the file; on the first error reports it as FILE:LINE and returns false.
bool parseAll(const RuleFile& file, QTextStream& err, std::vector<Rule>& rules) {
    for (qsizetype i = 0; i < file.texts.size(); ++i) {
        try {
            // Rules parsed before a failing one stay in `rules`, so the vector is complete only
            // when the function returns true.
            rules.push_back(parseRuleDsl(file.texts[i]));
        } catch (const RuleDslParsingException& error) {
            const int fileLine = file.firstLines[static_cast<std::size_t>(i)] + error.line - 1;
            err << file.name << ":" << fileLine << ": " << escapeControlCharacters(error.toString())
                << "\n";
            return false;
        }
    }
    return true;
}

// Puts a blank line between rules and a single newline at the end: texts A and B give "A\n\nB\n".
// No rules give an empty text, not a lone newline. fmt and export share this, so both write the
// same layout.
QString joinedText(const std::vector<Rule>& rules) {
    QStringList texts;
    for (const Rule& rule : rules) {
        texts.append(rule.toDsl());
    }
    return texts.isEmpty() ? QString() : texts.join(QLatin1String("\n\n")) + u'\n';
}

// Reads the one rule file of `args` (or standard input) into `file` and parses every rule in
// it. Returns 0, or the exit code of the failure it reported: 2 for usage or reading, 1 for a
// parse error.
int readAndParse(const QStringList& args, QTextStream& in, QTextStream& err,
                 std::vector<Rule>& rules, RuleFile& file) {
    // Checked before anything is read, because readRuleFile would silently pass over a second
    // operand.
    if (args.size() > 1) {
        return usageError(
            err,
            QStringLiteral("one rule file at a time, not \"%1\" and \"%2\"").arg(args[0], args[1]));
    }
    if (!readRuleFile(args, in, err, file)) {
        return 2;
    }
    return parseAll(file, err, rules) ? 0 : 1;
}

// For callers that need only the rules and not the file name or line numbers.
int readAndParse(const QStringList& args, QTextStream& in, QTextStream& err,
                 std::vector<Rule>& rules) {
    RuleFile file;
    return readAndParse(args, in, err, rules, file);
}

// Warnings go to `err` and do not affect the exit code; a file that parses returns 0 however many
// it has.
int check(const QStringList& args, bool json, QTextStream& in, QTextStream& out, QTextStream& err) {
    RuleFile file;
    std::vector<Rule> rules;
    if (const int failed = readAndParse(args, in, err, rules, file)) {
        return failed;
    }
    // rules[i] and firstLines[i] belong together because a successful parseAll adds exactly one
    // rule per text, in order.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        for (const QString& warning : ruleWarnings(rules[i])) {
            // A warning points at the line its rule starts on, not at the condition concerned. It
            // can quote text from the file, so control characters are escaped before they reach a
            // terminal.
            err << file.name << ":" << file.firstLines[i]
                << ": warning: " << escapeControlCharacters(warning) << "\n";
        }
    }
    if (json) {
        QJsonArray array;
        for (const Rule& rule : rules) {
            array.append(ruleToJson(rule, false));
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
    }
    return 0;
}

// Writes the formatted text to `out` and leaves the input file alone. Everything is parsed first,
// so a file with an error prints no partial result.
int fmt(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err) {
    std::vector<Rule> rules;
    if (const int failed = readAndParse(args, in, err, rules)) {
        return failed;
    }
    out << joinedText(rules);
    return 0;
}

// What makes two rules the same: every stored field but id and position, and the text they are
// written as (so that comments and marks count too).
QString identity(const Rule& rule) {
    // Works on a clone so that the caller's rule keeps its id and position. QJsonObject orders its
    // keys, so equal fields give equal text, and compact JSON contains no raw newline, so the
    // first one marks where the rule text begins.
    Rule fields = rule.clone();
    fields.id = kNotStoredId;
    fields.position = 0;
    return QString::fromUtf8(
               QJsonDocument(ruleToJson(fields, false)).toJson(QJsonDocument::Compact)) +
           u'\n' + rule.toDsl();
}

// The file's rules in place of every stored rule, numbered from 1 in file order.
int replaceAll(StoreHandle& store, std::vector<Rule>& rules, QTextStream& out) {
    Database& db = store.database();
    std::size_t removed = 0;
    // Removal and insertion share one write call; with two calls there would be a moment between
    // them when the store holds no rules.
    db.write([&]() {
        const std::vector<Rule> stored = rule_store::all(db);
        removed = stored.size();
        for (const Rule& rule : stored) {
            rule_store::remove(db, rule.id);
        }
        std::int64_t position = 0;
        for (Rule& rule : rules) {
            rule.position = ++position;
            rule_store::put(db, rule);
        }
    });
    // Printed only after the write call has returned, so an exception from it leaves no success
    // message behind.
    out << "imported " << rules.size() << (rules.size() == 1 ? " rule" : " rules") << ", replacing "
        << removed << (removed == 1 ? " rule\n" : " rules\n");
    return 0;
}

int import(StoreHandle& store, const QStringList& args, bool replace, QTextStream& in,
           QTextStream& out, QTextStream& err) {
    std::vector<Rule> rules;
    if (const int failed = readAndParse(args, in, err, rules)) {
        return failed;
    }
    if (replace) {
        if (rules.empty()) {
            // Most likely the wrong file, or nothing piped in: that must not delete every rule.
            return usageError(err, QStringLiteral("%1 holds no rules; nothing was replaced (use "
                                                  "`forkwisectl rules remove` to delete rules)")
                                       .arg(args.value(0, QStringLiteral("-"))));
        }
        return replaceAll(store, rules, out);
    }
    Database& db = store.database();
    std::size_t imported = 0;
    std::size_t skipped = 0;
    db.write([&]() {
        // Importing the same text twice (an export read back, a file imported again) would
        // otherwise double every rule, and every rule's effect.
        QSet<QString> stored;
        for (const Rule& rule : rule_store::all(db)) {
            stored.insert(identity(rule));
        }
        // New rules go after the highest stored position, or start at 1 in an empty store. Skipped
        // rules use up no number: with a highest position of 7 and the second of three rules
        // skipped, the others get 8 and 9.
        std::int64_t position = rule_store::maxPosition(db).value_or(0);
        for (Rule& rule : rules) {
            // The set holds what was stored before this import and is not extended in the loop, so
            // two equal new rules within one file are both stored.
            if (stored.contains(identity(rule))) {
                ++skipped;
                continue;
            }
            rule.position = ++position;
            rule_store::put(db, rule);
            ++imported;
        }
    });
    out << "imported " << imported << (imported == 1 ? " rule\n" : " rules\n");
    if (skipped > 0) {
        out << "skipped " << skipped << (skipped == 1 ? " rule" : " rules")
            << ": already stored, identical\n";
    }
    return 0;
}

int exportAll(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        return usageError(err, QStringLiteral("rules export takes no operands"));
    }
    // Only the order of the texts carries the ranking; `import --replace` numbers them from 1 in
    // that same order.
    out << joinedText(rule_store::allInOrder(store.database()));
    return 0;
}

int listRules(StoreHandle& store, const QStringList& args, bool json, QTextStream& out,
              QTextStream& err) {
    if (!args.isEmpty()) {
        return usageError(err, QStringLiteral("rules list takes no operands"));
    }
    const std::vector<Rule> rules = rule_store::allInOrder(store.database());
    if (json) {
        QJsonArray array;
        for (const Rule& rule : rules) {
            // A smaller shape than ruleToJson gives: identity, state, name and the rule text. The
            // text needs no escaping of its own, since the JSON writer does that.
            array.append(
                QJsonObject{{QStringLiteral("id"), static_cast<qint64>(rule.id)},
                            {QStringLiteral("position"), static_cast<qint64>(rule.position)},
                            {QStringLiteral("disabled"), rule.disabled},
                            {QStringLiteral("name"), optionalText(rule.name)},
                            {QStringLiteral("text"), rule.toDsl()}});
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    // A negative width pads on the right, so the columns are left-aligned; longer values are not
    // cut. The widths must match those of the rows below.
    out << QStringLiteral("%1  %2  %3  %4\n")
               .arg(QStringLiteral("ID"), -8)
               .arg(QStringLiteral("POSITION"), -8)
               .arg(QStringLiteral("DISABLED"), -8)
               .arg(QStringLiteral("NAME"));
    for (const Rule& rule : rules) {
        // The name has to be filled in last. Each arg() call replaces the lowest-numbered marker
        // left in the string, so a name containing "%2" would be altered by a later call.
        out << QStringLiteral("%1  %2  %3  %4\n")
                   .arg(rule.id, -8)
                   .arg(rule.position, -8)
                   .arg(rule.disabled ? QStringLiteral("yes") : QStringLiteral("no"), -8)
                   .arg(escapeControlCharacters(rule.name.value_or(QString())));
        // Split before escaping, so that the rule's own line breaks remain line breaks in the
        // listing.
        for (const QString& line : rule.toDsl().split(u'\n')) {
            out << "    " << escapeControlCharacters(line) << "\n";
        }
    }
    return 0;
}

}  // namespace

// Each key is present whether or not the rule sets the field, with null for unset ones. The
// triggers are not optional in a rule, so they are wrapped to fit `list` and come out as an array,
// empty if there are none.
QJsonObject ruleToJson(const Rule& rule, bool withIdentity) {
    QJsonObject object{
        {QStringLiteral("cronMatches"), list(rule.cronMatches, text)},
        {QStringLiteral("disabled"), rule.disabled},
        {QStringLiteral("dsl"), rule.toDsl()},
        {QStringLiteral("duringTimeOfDayMatches"),
         list(rule.duringTimeOfDayMatches,
              [](const RuleTimeOfDayMatcher& matcher) {
                  return QJsonObject{{QStringLiteral("startTime"), matcher.startTime.toText()},
                                     {QStringLiteral("endTime"), matcher.endTime.toText()}};
              })},
        {QStringLiteral("hasStatusMatches"),
         list(rule.hasStatusMatches,
              [](URLIntentStatus status) { return QJsonValue(code(status)); })},
        {QStringLiteral("labelMatches"), list(rule.labelMatches,
                                              [](const RuleLabelMatcher& matcher) {
                                                  return QJsonObject{
                                                      {QStringLiteral("op"), code(matcher.op)},
                                                      {QStringLiteral("labels"),
                                                       QJsonArray::fromStringList(matcher.labels)}};
                                              })},
        {QStringLiteral("name"), optionalText(rule.name)},
        {QStringLiteral("notes"), optionalText(rule.notes)},
        {QStringLiteral("openerMatches"),
         list(rule.openerMatches,
              [](const RuleOpenerMatcher& matcher) {
                  return QJsonObject{
                      {QStringLiteral("op"), code(matcher.op)},
                      {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                      {QStringLiteral("values"), QJsonArray::fromStringList(matcher.values)}};
              })},
        {QStringLiteral("triggers"),
         list(std::optional(rule.triggers),
              [](RuleTriggers trigger) { return QJsonValue(code(trigger)); })},
        {QStringLiteral("urlMatches"),
         list(rule.urlMatches,
              [](const RuleUrlMatcher& matcher) {
                  return QJsonObject{
                      {QStringLiteral("component"), code(matcher.component)},
                      {QStringLiteral("op"), code(matcher.op)},
                      {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                      {QStringLiteral("argName"), optionalText(matcher.argName)},
                      {QStringLiteral("values"), QJsonArray::fromStringList(matcher.values)}};
              })},
    };
    // Action fields come from the table through member pointers, so a new entry there shows up
    // without a change here. A new kind of member needs its own lambda, or the visit does not
    // compile. insert() replaces an existing key, so action names must differ from the fixed keys
    // above.
    for (const RuleActionKind& kind : ruleActionKinds()) {
        object.insert(
            QLatin1String(kind.name),
            std::visit(Overloaded{
                           [&](RuleFlagMember flag) { return triState(rule.*flag); },
                           [&](RuleTextMember value) { return optionalText(rule.*value); },
                           [&](RuleTextListMember values) { return list(rule.*values, text); },
                       },
                       kind.member));
    }
    // Left out for rules that were only parsed, and for `identity`, which compares rules
    // regardless of where they are stored.
    if (withIdentity) {
        object.insert(QStringLiteral("id"), static_cast<qint64>(rule.id));
        object.insert(QStringLiteral("position"), static_cast<qint64>(rule.position));
    }
    return object;
}

int rulesCommand(StoreHandle& store, const QStringList& args, QTextStream& in, QTextStream& out,
                 QTextStream& err) {
    const auto subcommand = Arguments::readSubcommand(QStringLiteral("rules"), args, err);
    if (!subcommand) {
        return 2;
    }
    // Both names refer into `subcommand`, which must therefore stay alive until the command has
    // finished.
    const auto& [sub, read] = *subcommand;
    const QStringList& operands = read.operands();
    if (sub == u"check") {
        return check(operands, read.has("--json"), in, out, err);
    }
    if (sub == u"fmt") {
        return fmt(operands, in, out, err);
    }
    if (sub == u"import") {
        return import(store, operands, read.has("--replace"), in, out, err);
    }
    if (sub == u"export") {
        return exportAll(store, operands, out, err);
    }
    if (sub == u"list") {
        return listRules(store, operands, read.has("--json"), out, err);
    }
    if (sub == u"simulate") {
        // Lets simulate read rule files with the same messages as check, including "-" for
        // standard input. It captures the streams by reference, so it must not be kept beyond this
        // call.
        const auto loadRuleFile = [&](const QString& path, std::vector<Rule>& rules) {
            RuleFile file;
            return readRuleFile({path}, in, err, file) && parseAll(file, err, rules);
        };
        return rulesSimulateCommand(store, read, out, err, loadRuleFile);
    }
    // Every name not matched above ends up here, so a new subcommand handled in this function has
    // to be tested before this line.
    return rulesEditCommand(store, sub, read, out);
}

}  // namespace fw::cli
