/*
 * Maps rules to rows of the Rule table and back. The list of column names builds the SELECT,
 * INSERT and UPDATE statements, and the Column numbers serve both as result columns when reading
 * and as parameter numbers when writing, so the list and the numbers must keep the same order.
 * Reads end in readRule, which fills the stored fields first and then adopts the rule's text
 * structure if it agrees with them. Inserts and full updates end in write. The functions store and
 * remove wrap their work in db.write, while put, insertWithId and setPosition run their statements
 * directly, so a caller can group several of them in one write.
 */
#include "rules/rule_store.h"

#include "rules/rule_action_kinds.h"
#include "rules/rule_dsl_parser.h"
#include "store/database.h"
#include "store/watch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace fw::rule_store {

namespace {

// The stored columns other than the actions', in the order of the SELECT and INSERT statements
// below; each action kind's column follows them, in the kinds' order.
constexpr std::array kFieldColumns = {
    "cronMatches",      "disabled",     "dsl",      "duringTimeOfDayMatches",
    "hasStatusMatches", "labelMatches", "name",     "notes",
    "openerMatches",    "position",     "triggers", "urlMatches",
};

// Numbering starts at 1 because the SELECT puts id at result column 0, and because SQL parameters
// are numbered from 1. One constant therefore fits both readRule and write.
enum Column : int {
    cCronMatches = 1,
    cDisabled,
    cDsl,
    cDuringTimeOfDayMatches,
    cHasStatusMatches,
    cLabelMatches,
    cName,
    cNotes,
    cOpenerMatches,
    cPosition,
    cTriggers,
    cUrlMatches,
};
// Catches a column added to only one of the two lists. It compares counts, not names, so the
// matching order has to be kept by hand.
static_assert(cUrlMatches == static_cast<int>(kFieldColumns.size()));

// The column of the action kind at `index` of ruleActionKinds().
int actionColumn(std::size_t index) {
    // With twelve field columns, the first action kind is column 13 and the third, at index 2, is
    // column 15.
    return cUrlMatches + 1 + static_cast<int>(index);
}

// Built once, on first use. Action columns carry the kinds' own names, so each kind needs a column
// of exactly that name in the table, and renaming a kind means renaming its column.
const QStringList& columns() {
    static const QStringList names = [] {
        QStringList result;
        for (const char* column : kFieldColumns) {
            result.append(QLatin1String(column));
        }
        for (const RuleActionKind& kind : ruleActionKinds()) {
            result.append(QLatin1String(kind.name));
        }
        return result;
    }();
    return names;
}

// The quotes make SQL take each name as an identifier even if it is also a keyword. Names are
// inserted without escaping, so they must not contain a double quote themselves.
QString quotedColumns() {
    QStringList names;
    for (const QString& column : columns()) {
        names.append(u'"' + column + u'"');
    }
    return names.join(QLatin1String(", "));
}

// The statement ends after the table name, so that callers can append their own WHERE or ORDER BY.
// Moving id from the front would shift every Column number.
const QByteArray& selectSql() {
    static const QByteArray sql =
        QStringLiteral("SELECT id, %1 FROM Rule").arg(quotedColumns()).toUtf8();
    return sql;
}

QString json(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Keeps "no list" apart from "empty list": the first becomes an absent value, the second the text
// "[]". jsonList makes the same distinction on the way back.
template <typename T, typename Convert>
std::optional<QString> listToJson(const std::optional<T>& list, Convert convert) {
    if (!list) {
        return std::nullopt;
    }
    QJsonArray array;
    for (const auto& item : *list) {
        array.append(convert(item));
    }
    return json(array);
}

QJsonObject timestampToJson(const Timestamp& time) {
    return {{QStringLiteral("hour"), static_cast<qint64>(time.hour)},
            {QStringLiteral("minute"), static_cast<qint64>(time.minute)}};
}

// Absent, false and true become absent, 0 and 1, so an action that was never set stays different
// from one set to false. The overload below reverses this and takes any number other than 0 as
// true.
std::optional<std::int64_t> triState(const std::optional<bool>& flag) {
    if (!flag) {
        return std::nullopt;
    }
    return *flag ? 1 : 0;
}

std::optional<bool> triState(const Statement& row, int column) {
    const auto value = row.optionalInt64(column);
    if (!value) {
        return std::nullopt;
    }
    return *value != 0;
}

// A JSON list column; absent when NULL or not a JSON array.
std::optional<QJsonArray> jsonList(const Statement& row, int column) {
    const auto text = row.optionalText(column);
    if (!text) {
        return std::nullopt;
    }
    // Text that is not valid JSON gives a null document, which is not an array, so it is handled
    // like a missing list.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

std::optional<QStringList> stringList(const Statement& row, int column) {
    const auto array = jsonList(row, column);
    if (!array) {
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue value : *array) {
        // An item that is not a string becomes an empty string instead of being skipped, so the
        // list keeps its length.
        list.append(value.toString());
    }
    return list;
}

// Gives -1 for a missing key, a value that is not a number, or a fraction such as 2.5. The enum
// conversions in readRule receive that -1 like any other index.
std::int64_t index(const QJsonValue& value) {
    return value.isDouble() ? value.toInteger(-1) : -1;
}

// A missing key or a value that is not an array gives an empty list.
QStringList stringsOf(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue item : value.toArray()) {
        list.append(item.toString());
    }
    return list;
}

// A missing or unusable hour or minute reads as 0, so an object holding only an hour of 9 becomes
// 9:00.
Timestamp timestampOf(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    return {object.value(QLatin1String("hour")).toInteger(0),
            object.value(QLatin1String("minute")).toInteger(0)};
}

// Runs convert on each element and drops none, so convert must return a T even for an element of
// an unexpected shape. An absent column stays absent and "[]" becomes an empty vector.
template <typename T, typename Convert>
std::optional<std::vector<T>> listOf(const Statement& row, int column, Convert convert) {
    const auto array = jsonList(row, column);
    if (!array) {
        return std::nullopt;
    }
    std::vector<T> list;
    for (const QJsonValue value : *array) {
        list.push_back(convert(value));
    }
    return list;
}

// The row must come from selectSql, since columns are read by number. Damaged JSON falls back to
// absent lists or default values.
Rule readRule(const Statement& row) {
    Rule rule;
    rule.id = row.int64(0);
    rule.cronMatches = stringList(row, cCronMatches);
    // NULL counts as enabled.
    rule.disabled = row.optionalInt64(cDisabled).value_or(0) != 0;
    rule.duringTimeOfDayMatches =
        listOf<RuleTimeOfDayMatcher>(row, cDuringTimeOfDayMatches, [](const QJsonValue& value) {
            const QJsonObject object = value.toObject();
            return RuleTimeOfDayMatcher{timestampOf(object.value(QLatin1String("startTime"))),
                                        timestampOf(object.value(QLatin1String("endTime")))};
        });
    rule.hasStatusMatches = listOf<URLIntentStatus>(
        row, cHasStatusMatches,
        [](const QJsonValue& value) { return urlIntentStatusFromIndex(index(value)); });
    rule.labelMatches = listOf<RuleLabelMatcher>(row, cLabelMatches, [](const QJsonValue& value) {
        const QJsonObject object = value.toObject();
        return RuleLabelMatcher{
            fromIndex<RuleLabelMatchOperation>(index(object.value(QLatin1String("op")))),
            stringsOf(object.value(QLatin1String("labels")))};
    });
    rule.name = row.optionalText(cName);
    rule.notes = row.optionalText(cNotes);
    rule.openerMatches =
        listOf<RuleOpenerMatcher>(row, cOpenerMatches, [](const QJsonValue& value) {
            const QJsonObject object = value.toObject();
            RuleOpenerMatcher matcher;
            matcher.caseInsensitive = object.value(QLatin1String("caseInsensitive")).toBool(false);
            matcher.op = fromIndex<RuleUrlMatchOperation>(index(object.value(QLatin1String("op"))));
            matcher.values = stringsOf(object.value(QLatin1String("values")));
            return matcher;
        });
    rule.position = row.optionalInt64(cPosition).value_or(0);
    // Triggers have no absent state in the rule, so a NULL column becomes an empty list here,
    // unlike the condition lists.
    rule.triggers = listOf<RuleTriggers>(row, cTriggers, [](const QJsonValue& value) {
                        return fromIndex<RuleTriggers>(index(value));
                    }).value_or(std::vector<RuleTriggers>());
    rule.urlMatches = listOf<RuleUrlMatcher>(row, cUrlMatches, [](const QJsonValue& value) {
        const QJsonObject object = value.toObject();
        RuleUrlMatcher matcher;
        const QJsonValue argName = object.value(QLatin1String("argName"));
        // The argument name stays unset unless the key holds a string; write leaves the key out
        // for a matcher without one.
        if (argName.isString()) {
            matcher.argName = argName.toString();
        }
        matcher.caseInsensitive = object.value(QLatin1String("caseInsensitive")).toBool(false);
        matcher.component =
            fromIndex<URLComponent>(index(object.value(QLatin1String("component"))));
        matcher.op = fromIndex<RuleUrlMatchOperation>(index(object.value(QLatin1String("op"))));
        matcher.values = stringsOf(object.value(QLatin1String("values")));
        return matcher;
    });
    const auto kinds = ruleActionKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int column = actionColumn(i);
        // Each kind carries a pointer to the rule member it fills, and the type of that pointer
        // decides how the column is decoded. A new type of member needs a case both here and in
        // the matching visit in write.
        std::visit(Overloaded{
                       [&](RuleFlagMember flag) { rule.*flag = triState(row, column); },
                       [&](RuleTextMember text) { rule.*text = row.optionalText(column); },
                       [&](RuleTextListMember texts) { rule.*texts = stringList(row, column); },
                   },
                   kinds[i].member);
    }

    // The stored text gives back comments, grouping and "#" marks, but only while it still
    // says exactly what the stored fields say. The name and notes are the stored ones: the
    // text's title lines may hold them only approximately.
    if (const auto text = row.optionalText(cDsl)) {
        try {
            Rule parsed = parseRuleDsl(*text);
            // A rule disabled as a whole may keep the text of its enabled form, so that lines
            // marked with "#" one by one are still marked when it is enabled again.
            if (rule.disabled) {
                parsed.disabled = true;
            }
            // The comparison needs every stored field and action in place, so this block has to
            // stay after the loop above. Text, conditions and actions are taken over together,
            // because they describe one and the same parse.
            if (parsed.storedBehaviourEquals(rule)) {
                rule.dsl = std::move(parsed.dsl);
                rule.conditions = std::move(parsed.conditions);
                rule.actions = std::move(parsed.actions);
            }
        } catch (const RuleDslParsingException&) {
            // A text that no longer parses is ignored; the stored fields stand.
        }
    }
    return rule;
}

// The tail is pasted into the SQL as it is, so it should be fixed text and not carry values. All
// rows are read before the function returns, which means that the statement is finished by the
// time a caller acts on the rules.
std::vector<Rule> query(Database& db, const char* tail) {
    const QByteArray sql = selectSql() + ' ' + tail;
    Statement statement = db.prepare(sql.constData());
    std::vector<Rule> rules;
    while (statement.step()) {
        rules.push_back(readRule(statement));
    }
    return rules;
}

}  // namespace

namespace {

// A plain insert lets the database choose the id, insertWithId stores the rule's own id, and
// update finds the existing row by it.
enum class Write { insert, insertWithId, update };

// One statement that writes every stored column of `rule`; the id, when the statement takes one,
// is its last parameter.
void write(Database& db, const Rule& rule, Write kind) {
    // Numbers the parameters from ?1 in column order. With an id there is one more column and one
    // more parameter, both at the end, so the numbers of the others are the same in either form.
    static const auto insertSql = [](bool withId) {
        QStringList parameters;
        for (qsizetype i = 1; i <= columns().size() + (withId ? 1 : 0); ++i) {
            parameters.append(QStringLiteral("?%1").arg(i));
        }
        return QStringLiteral("INSERT INTO Rule (%1%2) VALUES (%3)")
            .arg(quotedColumns(), withId ? QStringLiteral(", id") : QString(),
                 parameters.join(QLatin1String(", ")))
            .toUtf8();
    };
    static const QByteArray insertNewSql = insertSql(false);
    static const QByteArray insertWithIdSql = insertSql(true);
    static const QByteArray updateSql = [] {
        QStringList assignments;
        for (qsizetype i = 0; i < columns().size(); ++i) {
            // Index 0 becomes "cronMatches"=?1, the number that cCronMatches has, so the binds
            // below serve the update and both inserts alike.
            assignments.append(QStringLiteral("\"%1\"=?%2").arg(columns()[i]).arg(i + 1));
        }
        return QStringLiteral("UPDATE Rule SET %1 WHERE id=?%2")
            .arg(assignments.join(QLatin1String(", ")))
            .arg(columns().size() + 1)
            .toUtf8();
    }();
    const char* sql = kind == Write::update         ? updateSql.constData()
                      : kind == Write::insertWithId ? insertWithIdSql.constData()
                                                    : insertNewSql.constData();
    Statement statement = db.prepare(sql);
    const auto strings = [](const QString& text) { return QJsonValue(text); };
    // Each bind names its parameter, so the order of these calls is free, but every column must be
    // covered. An update replaces the whole row: a field absent from the rule does not keep its
    // earlier stored value.
    statement.bind(cCronMatches, listToJson(rule.cronMatches, strings))
        .bind(cDisabled, rule.disabled ? 1 : 0)
        .bind(cDsl, rule.dsl)
        .bind(cDuringTimeOfDayMatches,
              listToJson(rule.duringTimeOfDayMatches,
                         [](const RuleTimeOfDayMatcher& matcher) {
                             return QJsonObject{
                                 {QStringLiteral("endTime"), timestampToJson(matcher.endTime)},
                                 {QStringLiteral("startTime"), timestampToJson(matcher.startTime)}};
                         }))
        .bind(cHasStatusMatches, listToJson(rule.hasStatusMatches,
                                            [](URLIntentStatus status) {
                                                // Enum values are stored as their numbers, here and
                                                // for operations, components and triggers.
                                                // Renumbering the enumerators would change the
                                                // meaning of rows already stored.
                                                return QJsonValue(static_cast<int>(status));
                                            }))
        .bind(cLabelMatches,
              listToJson(rule.labelMatches,
                         [](const RuleLabelMatcher& matcher) {
                             return QJsonObject{
                                 {QStringLiteral("labels"),
                                  QJsonArray::fromStringList(matcher.labels)},
                                 {QStringLiteral("op"), static_cast<int>(matcher.op)}};
                         }))
        .bind(cName, rule.name)
        .bind(cNotes, rule.notes)
        .bind(cOpenerMatches,
              listToJson(rule.openerMatches,
                         [](const RuleOpenerMatcher& matcher) {
                             return QJsonObject{
                                 {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                                 {QStringLiteral("op"), static_cast<int>(matcher.op)},
                                 {QStringLiteral("values"),
                                  QJsonArray::fromStringList(matcher.values)}};
                         }))
        .bind(cPosition, rule.position)
        .bind(cTriggers, *listToJson(std::optional(rule.triggers),
                                     [](RuleTriggers trigger) {
                                         // The optional around the triggers always holds a list,
                                         // so listToJson always returns a text to dereference, and
                                         // a rule without triggers stores "[]".
                                         return QJsonValue(static_cast<int>(trigger));
                                     }))
        .bind(cUrlMatches, listToJson(rule.urlMatches, [](const RuleUrlMatcher& matcher) {
                  QJsonObject object{
                      {QStringLiteral("caseInsensitive"), matcher.caseInsensitive},
                      {QStringLiteral("component"), static_cast<int>(matcher.component)},
                      {QStringLiteral("op"), static_cast<int>(matcher.op)},
                      {QStringLiteral("values"), QJsonArray::fromStringList(matcher.values)}};
                  if (matcher.argName) {
                      object.insert(QStringLiteral("argName"), *matcher.argName);
                  }
                  return object;
              }));
    const auto kinds = ruleActionKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int column = actionColumn(i);
        std::visit(Overloaded{
                       [&](RuleFlagMember flag) { statement.bind(column, triState(rule.*flag)); },
                       [&](RuleTextMember text) { statement.bind(column, rule.*text); },
                       [&](RuleTextListMember texts) {
                           statement.bind(column, listToJson(rule.*texts, strings));
                       },
                   },
                   kinds[i].member);
    }
    // The plain insert has no id parameter. In the other two statements it comes directly after
    // the last column.
    if (kind != Write::insert) {
        statement.bind(static_cast<int>(columns().size()) + 1, rule.id);
    }
    statement.run();
}

}  // namespace

// Any id other than kNotStoredId is taken to belong to an existing row; if no row has it, the
// update changes nothing. After an insert the new id must be fetched before another insert on the
// same connection replaces it. It is then set in the caller's rule, so that a second put updates
// the row instead of adding another.
void put(Database& db, Rule& rule) {
    if (rule.id != kNotStoredId) {
        write(db, rule, Write::update);
        return;
    }
    write(db, rule, Write::insert);
    rule.id = db.lastInsertRowId();
}

// Writes nothing and returns false for an id that is zero, negative or already taken, so an
// existing rule is never overwritten.
bool insertWithId(Database& db, const Rule& rule) {
    if (rule.id <= 0 || findById(db, rule.id)) {
        return false;
    }
    write(db, rule, Write::insertWithId);
    return true;
}

// Returns false when no row has this id. Only the position column is touched, so the rule need not
// be read and written back as a whole.
bool setPosition(Database& db, std::int64_t id, std::int64_t position) {
    db.prepare("UPDATE Rule SET position=?1 WHERE id=?2").bind(1, position).bind(2, id).run();
    return db.changes() > 0;
}

// Works on a copy because put sets the id before the write has ended. If the write throws, the
// caller's rule keeps its old id and does not claim a row that was not kept.
void store(Database& db, Rule& rule) {
    Rule working = rule;
    db.write([&]() { put(db, working); });
    rule.id = working.id;
}

// An id without a row deletes nothing and is not reported.
void remove(Database& db, std::int64_t id) {
    db.write([&]() { db.prepare("DELETE FROM Rule WHERE id=?1").bind(1, id).run(); });
}

std::optional<Rule> findById(Database& db, std::int64_t id) {
    const QByteArray sql = selectSql() + " WHERE id=?1";
    Statement statement = db.prepare(sql.constData());
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return readRule(statement);
}

// Includes rows whose id is zero or negative, which allInOrder leaves out.
std::vector<Rule> all(Database& db) {
    return query(db, "ORDER BY id");
}

// Equal positions are settled by id, which keeps the order the same from one read to the next: ids
// 4, 7 and 5 at positions 2, 1 and 1 come back as 5, 7, 4.
std::vector<Rule> allInOrder(Database& db) {
    return query(db, "WHERE id > 0 ORDER BY position, id");
}

// Uses the same id filter as allInOrder, so the count equals the size of that list. COUNT yields a
// row even for an empty table, which is why the result of step is not checked.
std::int64_t countInOrder(Database& db) {
    Statement statement = db.prepare("SELECT COUNT(*) FROM Rule WHERE id > 0");
    statement.step();
    return statement.optionalInt64(0).value_or(0);
}

// MAX yields one row holding NULL when the table is empty, and that becomes an absent value,
// distinct from a highest position of 0. Rows of every id are considered here, including those
// that allInOrder skips.
std::optional<std::int64_t> maxPosition(Database& db) {
    Statement statement = db.prepare("SELECT MAX(position) FROM Rule");
    statement.step();
    return statement.optionalInt64(0);
}

// Reads through allInOrder, so watchers get the same filter and order as direct callers. The query
// keeps a reference to the database, which must therefore outlive the subscription.
Subscription watchAllInOrder(Database& db, QObject* context,
                             std::function<void(const std::vector<Rule>&)> onRules) {
    return watchQuery<std::vector<Rule>>(
        db, kTables, context, [&db]() { return allInOrder(db); }, std::move(onRules));
}

}  // namespace fw::rule_store
