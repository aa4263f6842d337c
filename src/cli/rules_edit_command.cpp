/*
 * Moves, removes, enables and disables stored rules by id. Ids are checked first, then the lookups
 * and changes run inside one Database::write, where a Refusal thrown for one rule abandons the
 * whole command. The messages are collected during the write and printed only after it has
 * returned, so a refused command reports no changes.
 */
#include "cli/rules_edit_command.h"

#include "models/rule_operations.h"
#include "rules/rule_store.h"
#include "store/database.h"

#include <algorithm>

namespace fw::cli {

namespace {

// A name of nothing but spaces counts as missing: rule 7 is then shown as `rule 7`, otherwise as
// `rule 7 ("Name")`.
QString ruleText(const Rule& rule) {
    const QString name = rule.name.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("rule %1").arg(rule.id)
                          : QStringLiteral("rule %1 (\"%2\")").arg(rule.id).arg(name);
}

// The operation's outcome as the command's: anything but done takes the command back.
void require(const OperationOutcome& outcome, std::int64_t id) {
    // An operation that failed exits with 1, any other outcome short of done with 2.
    if (!outcome.isDone()) {
        throw Refusal(QStringLiteral("rule %1: %2").arg(id).arg(outcome.message),
                      outcome.kind == OperationOutcome::Kind::failed ? 1 : 2);
    }
}

std::vector<std::int64_t> readIds(const QStringList& texts) {
    std::vector<std::int64_t> ids;
    for (const QString& text : texts) {
        bool ok = false;
        const qlonglong id = text.toLongLong(&ok);
        if (!ok || id <= 0) {
            throw Refusal(QStringLiteral("\"%1\" is not a rule id (a number from `forkwisectl "
                                         "rules list`)")
                              .arg(text));
        }
        // Repeats are dropped and the first order kept, so "3 5 3" gives 3, 5. Without this,
        // `remove` would look for rule 3 again after deleting it and refuse.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

Rule storedRule(Database& db, std::int64_t id) {
    std::optional<Rule> rule = rule_store::findById(db, id);
    if (!rule) {
        throw Refusal(QStringLiteral("no rule with id %1").arg(id));
    }
    return std::move(*rule);
}

int move(RuleOperations& operations, Database& db, const Arguments& args, QTextStream& out) {
    if (args.operands().size() != 1) {
        throw Refusal(QStringLiteral("rules move takes one ID"));
    }
    const std::int64_t id = readIds(args.operands()).front();
    const auto to = args.value("--to");
    if (!to) {
        throw Refusal(QStringLiteral("rules move needs --to POSITION"));
    }
    bool ok = false;
    // Only parsed here; the range check needs the number of rules, which is read inside the write.
    const int position = to->toInt(&ok);
    const QString moved = db.write([&]() {
        const Rule rule = storedRule(db, id);
        const std::vector<Rule> rules = rule_store::allInOrder(db);
        const auto count = static_cast<int>(rules.size());
        if (!ok || position < 1 || position > count) {
            throw Refusal(QStringLiteral("--to takes a position from 1 to %1, not \"%2\"")
                              .arg(count)
                              .arg(*to));
        }
        // Finds a match, since storedRule() has already refused an unknown id within the same
        // write.
        const auto at =
            std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == id; });
        // With A B C D, moving A (index 0) to position 3 needs index 3, before D, giving B C A D.
        // Moving D (index 3) to position 2 needs index 1, giving A D B C.
        const int oldIndex = static_cast<int>(at - rules.begin());
        // reorder() drops the rule before the rule at an index of the list as it is now.
        const int newIndex = oldIndex < position - 1 ? position : position - 1;
        require(operations.reorder(id, oldIndex, newIndex), id);
        return QStringLiteral("Moved %1 to position %2\n").arg(ruleText(rule)).arg(position);
    });
    out << moved;
    return 0;
}

}  // namespace

int rulesEditCommand(StoreHandle& store, const QString& command, const Arguments& args,
                     QTextStream& out) {
    RuleOperations operations(store);
    Database& db = store.database();
    if (command == u"move") {
        return move(operations, db, args, out);
    }
    if (args.operands().isEmpty()) {
        throw Refusal(QStringLiteral("rules %1 needs the ID of a rule").arg(command));
    }
    const std::vector<std::int64_t> ids = readIds(args.operands());
    const QString done = db.write([&]() {
        QString lines;
        for (const std::int64_t id : ids) {
            // Read before the change because the message needs the name, which is gone once the
            // rule is removed.
            const Rule rule = storedRule(db, id);
            if (command == u"remove") {
                require(operations.remove(id).outcome, id);
                lines += QStringLiteral("Removed ") + ruleText(rule) + u'\n';
            } else {
                // Any command other than move, remove and disable is treated as enable, so the
                // caller must pass only known names.
                const bool disable = command == u"disable";
                require(operations.setDisabled(id, disable), id);
                lines += (disable ? QStringLiteral("Disabled ") : QStringLiteral("Enabled ")) +
                         ruleText(rule) + u'\n';
            }
        }
        return lines;
    });
    out << done;
    return 0;
}

}  // namespace fw::cli
