#pragma once

#include "models/operation_outcome.h"
#include "rules/rule.h"
#include "rules/rule_simulation.h"
#include "settings/preferences.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace fw {

class StoreHandle;

// A rule read for the page, or why it could not be.
struct RuleOutcome {
    OperationOutcome outcome;
    std::optional<Rule> rule;
};

// What "Add From Text" did: how many rules it stored, or why it stored none.
struct AddedRules {
    OperationOutcome outcome;
    int added = 0;
};

// Rules as one text for "Add From Text" to read back, and what of them would not come back as
// it is, one line per rule that loses something.
struct ExportedRules {
    QString text;
    QStringList losses;
};

// The links of a test-link text that a simulation runs on.
struct TestLinks {
    QStringList links;
    int dropped = 0;         // lines that are not links the program would take in
    bool truncated = false;  // more links than kMaxSimulatedLinks were given
};

// Every write of the Rules page. Each is one write transaction that reads the rules it works
// on inside it, so that a change made meanwhile (by `forkwisectl rules import`, or another
// dialog) is not overwritten with what the page showed; a write that would keep a rule's text
// (its "or" groups, comments and "#" marks) only partly refuses and writes nothing. Errors of
// the store never escape: they come back as a failed outcome.
class RuleOperations : public QObject {
    Q_OBJECT
public:
    // `store` must outlive this object.
    explicit RuleOperations(StoreHandle& store, QObject* parent = nullptr);
    ~RuleOperations() override;

    // Stores a rule from the editor (a new one when its id is not a stored one). When its
    // position is not `previousPosition` (always so for a new rule: none), the rule goes before
    // the rule that held its position, and the run of rules that follows without a gap moves
    // down by one.
    OperationOutcome save(Rule rule, std::optional<std::int64_t> previousPosition);
    // One place up: the position goes down by one and the shift of save() follows. With
    // consecutive positions the rule changes places with the one above; the first rule stays
    // first.
    OperationOutcome moveUp(std::int64_t id);
    // One place down: the rule passes the next rule in order. With consecutive positions the two
    // change places; otherwise (a gap, or equal positions) the rule takes the position after the
    // next rule's, shifting the run of rules that held it, as save() does. The last rule gets
    // the position after its own and stays last.
    OperationOutcome moveDown(std::int64_t id);
    // The rule `id`, found at `oldIndex` of the list in order, is dropped before the rule at
    // `newIndex` (the list's length: at the end), and the list is numbered 1 to n. Only rules
    // whose position changes are written. Refused when the list changed since it was shown
    // (the rule is no longer at `oldIndex`).
    OperationOutcome reorder(std::int64_t id, int oldIndex, int newIndex);
    OperationOutcome setDisabled(std::int64_t id, bool disabled);
    // Replaces the notes with `notes`, exactly as given.
    OperationOutcome setNotes(std::int64_t id, const QString& notes);
    // A copy of the rule to open in the editor, not stored: no id, its text and layout kept,
    // "Duplicated" after its name. Save it with save(copy, original position).
    RuleOutcome duplicate(std::int64_t id) const;
    // Deletes the rule; the outcome's rule is what restore() needs to put it back.
    RuleOutcome remove(std::int64_t id);
    // Puts a deleted rule back with its id, position and text; skipped when its id is taken.
    OperationOutcome restore(const Rule& rule);
    // Reads rules written one after the other, separated by blank lines, and stores them after
    // the last rule, in text order. One that does not parse stores none of them; the message
    // names it and the line of `text` the error is on. A text of white space stores nothing.
    AddedRules addFromText(const QString& text);

    // The rules' texts joined by one blank line.
    static ExportedRules exportText(const std::vector<Rule>& rules);

    // The most links one simulation runs on.
    static constexpr int kMaxSimulatedLinks = 1000;
    // The lines of `text` that are links, in order; blank lines are passed over silently.
    static TestLinks testLinks(const QString& text);
    // Runs `rules` (in evaluation order) on a fresh link for each of `links`, as a manual run,
    // on a worker thread, cleaning links as `cleaning` says a real run does. `done` runs on this
    // object's thread with a result per link, or with the error that stopped the run; not at
    // all when `context` is gone by then.
    void simulate(std::vector<Rule> rules, QStringList links, LinkCleaningSettings cleaning,
                  QObject* context,
                  std::function<void(std::vector<RuleSimulationResult>, QString error)> done);

private:
    StoreHandle& m_store;
};

}  // namespace fw
