#pragma once

#include "core/subscription.h"
#include "intents/link_cleaning.h"
#include "rules/compiled_rule.h"
#include "rules/rule.h"
#include "rules/rule_results.h"

#include <QFuture>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fw {

class Database;
class StoreHandle;

// A rule that could not be evaluated: a regular expression or cron expression that does not
// parse. The message names the rule and the cause. runRules no longer raises it (it skips such
// a rule); it stays for the callers that still guard against it.
class RuleEvaluationException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decides, for one link and one set of triggers, which rules apply; applies their changes to the
// intent and reports what is left for the caller to do. Rules are cached from a watch of the
// store so that evaluating a link never queries the database. Every rule's conditions are
// compiled into one tree when the cache is filled: the tree the user wrote when the rule has
// one, else the stored lists (kinds joined by "and"; statuses, windows and cron by "or").
class Engine {
public:
    // An engine of `store`'s rules: it watches them from its first run on (the store may open
    // only later), and until then reads them once per run.
    explicit Engine(StoreHandle& store);
    // An engine of the rules it is given (setRules); none until then.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Fills the cache from the store and replaces it after every change to the rules. A list of
    // kCompileInBackgroundFrom rules or more is read and compiled off the user-interface thread
    // (over a connection of its own) and swapped in once it is ready: until then runs use the
    // whole list as it was before the change, never a part of either.
    void watch(Database& db);
    // Replaces the cache; `rules` must be in evaluation order.
    void setRules(std::vector<Rule> rules);
    bool hasRules() const { return m_rules != nullptr; }
    // Whether a changed list is being compiled off the user-interface thread.
    bool isCompiling() const { return m_compiling; }

    // Fewer rules compile in a few milliseconds: they are swapped in at once.
    static constexpr std::int64_t kCompileInBackgroundFrom = 1000;
    // How links are cleaned: by the rule action "clean link" and, when `beforeRules` is set, for
    // every new link before its rules run. The built-in table alone and not before the rules
    // until this is called.
    void setLinkCleaning(LinkCleaner cleaner, bool beforeRules);

    // Changes the intent in place and never stores anything. A rule that holds a regular
    // expression or cron expression that does not parse (the parser refuses them, an older store
    // may still hold one) does not apply: it is named once on the console and the other rules
    // run. A snooze to a moment not after now is not applied (and named on the console).
    RuleResultsForUrlIntent runRules(URLIntent& intent, const std::vector<RuleTriggers>& triggers);

    // Whether `rule` applies, with the clock read now; a rule that cannot be evaluated does not.
    static bool ruleFilters(const Rule& rule, const std::vector<RuleTriggers>& triggers,
                            const URLIntent& intent);
    // Applies the actions of one rule that applies; "clean link" cleans with `cleaner`.
    static void ruleMainResults(const Rule& rule, RuleResultsForUrlIntent& results,
                                URLIntent& intent, const LinkCleaner& cleaner = LinkCleaner());
    // Replaces the intent's link by its cleaned form, keeping the link as it arrived in
    // receivedUrl (the first time only); false when cleaning changes nothing.
    static bool cleanIntentLink(URLIntent& intent, const LinkCleaner& cleaner);

    // The most walks of the rule list in one run: restarts beyond this end the run.
    static constexpr int kRestartBudget = 3;

private:
    using CompiledList = std::shared_ptr<const engine_detail::CompiledRules>;

    void onRulesChanged();
    void startCompile();

    StoreHandle* m_store = nullptr;
    LinkCleaner m_cleaner;
    bool m_cleanBeforeRules = false;
    CompiledList m_rules;
    Database* m_watched = nullptr;
    // Counts every replacement of the cache, so that a compile overtaken by a newer list is
    // dropped.
    std::uint64_t m_generation = 0;
    bool m_compiling = false;
    bool m_changedWhileCompiling = false;
    QFuture<CompiledList> m_compile;
    Subscription m_watch;
    QObject m_context;
};

}  // namespace fw
