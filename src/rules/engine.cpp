/*
 * Applies the cached rules to a link: a run walks the compiled list in order, changes the intent
 * in place and gathers in the results what is left for the caller. The cache is filled by
 * setRules, or by watch, which also reloads it when the store's rules change. Short lists are
 * rebuilt at once; long ones are rebuilt on a pool thread and swapped in by a continuation tied to
 * m_context. A generation number drops a compile that a newer list has overtaken, and a flag
 * remembers changes that arrive during one.
 */
#include "rules/engine.h"

#include "core/console.h"
#include "core/lasting_thread_pool.h"
#include "intents/snooze_time.h"
#include "rules/log.h"
#include "rules/rule_action_kinds.h"
#include "rules/rule_store.h"
#include "store/database.h"
#include "store/watch.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace fw {

using engine_detail::CompiledRule;
using engine_detail::CompiledRules;
using engine_detail::ruleTitle;
using engine_detail::RunContext;

namespace {
// A flag that was not set on the rule counts as false.
bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}
}  // namespace

namespace {
QThreadPool& compilePool() {
    static QThreadPool& pool = newLastingThreadPool();
    return pool;
}
}  // namespace

Engine::Engine(StoreHandle& store) : m_store(&store) {}

Engine::Engine() = default;

Engine::~Engine() {
    // The compile reads the store's file; it ends before the engine that asked for it.
    m_compile.waitForFinished();
}

void Engine::watch(Database& db) {
    m_watched = &db;
    setRules(rule_store::allInOrder(db));
    m_watch = watchLazy(db, rule_store::kTables, &m_context, [this]() { onRulesChanged(); });
}

void Engine::onRulesChanged() {
    // Only one compile runs at a time. However many changes arrive meanwhile, they leave one mark
    // and lead to one more pass when the compile ends.
    if (m_compiling) {
        m_changedWhileCompiling = true;
        return;
    }
    // The count alone picks the path: 999 rules are read and compiled right here, 1000 go to the
    // pool.
    if (rule_store::countInOrder(*m_watched) < kCompileInBackgroundFrom) {
        setRules(rule_store::allInOrder(*m_watched));
        return;
    }
    startCompile();
}

void Engine::startCompile() {
    m_compiling = true;
    const std::uint64_t generation = m_generation;
    // The task gets a copy of the path and touches no member of the engine, so it needs no lock.
    // An exception ends as a null list, which the continuation takes as "keep the current rules".
    m_compile = QtConcurrent::run(&compilePool(), [path = m_watched->filePath()]() -> CompiledList {
        try {
            Database db(path);
            return engine_detail::compileAll(rule_store::allInOrder(db));
        } catch (const std::exception& error) {
            consoleError(error);
            return nullptr;
        }
    });
    // Runs in the thread of m_context, where the engine's fields can be changed without a lock.
    m_compile.then(&m_context, [this, generation](const CompiledList& compiled) {
        m_compiling = false;
        // If setRules raised the generation from 4 to 5 during a compile started at 4, the numbers
        // differ and the compiled list is dropped.
        if (compiled && generation == m_generation) {
            m_rules = compiled;
            ++m_generation;
        }
        // The mark is cleared before onRulesChanged runs, and m_compiling is already false, so
        // that call can start a new compile instead of just setting the mark again.
        if (std::exchange(m_changedWhileCompiling, false)) {
            // The store changed during the compile: the list read is not the latest.
            try {
                onRulesChanged();
            } catch (const std::exception& error) {
                consoleError(error);
            }
        }
    });
}

void Engine::setLinkCleaning(LinkCleaner cleaner, bool beforeRules) {
    m_cleaner = std::move(cleaner);
    m_cleanBeforeRules = beforeRules;
}

void Engine::setRules(std::vector<Rule> rules) {
    m_rules = engine_detail::compileAll(std::move(rules));
    ++m_generation;
}

RuleResultsForUrlIntent Engine::runRules(URLIntent& intent,
                                         const std::vector<RuleTriggers>& triggers) {
    RuleResultsForUrlIntent results;
    const unsigned triggerMask = engine_detail::triggerMask(triggers);
    if (triggerMask & engine_detail::triggerBit(RuleTriggers::urlAdded)) {
        results.saveChanges = true;
        if (m_cleanBeforeRules) {
            cleanIntentLink(intent, m_cleaner);
        }
    }
    // Holding the list keeps it alive even if the cache is replaced while this run is on it.
    if (!m_rules && m_store) {
        // Filled at once from the store, and kept current from now on.
        watch(m_store->database());
    }
    // Stands in when there is neither a cache nor a store, so that the walk below needs no null
    // test.
    static const std::shared_ptr<const CompiledRules> kNoRules = engine_detail::compileAll({});
    std::shared_ptr<const CompiledRules> rules = m_rules ? m_rules : kNoRules;
    // Created after the cleaning above, so conditions see the cleaned link.
    RunContext context(intent);
    int budget = kRestartBudget;
    std::size_t index = 0;
    const std::size_t count = rules->compiled.size();
    while (index < count && budget > 0) {
        const CompiledRule& compiled = rules->compiled[index];
        bool applies = false;
        try {
            // The broken mark is tested first, so a rule that failed once is neither evaluated nor
            // reported again while this compiled list is in use.
            applies = !compiled.broken && engine_detail::applies(compiled, triggerMask, context);
        } catch (const std::exception& error) {
            // One broken rule must not keep every other rule from every new link.
            compiled.broken = true;
            consoleLine(QStringLiteral("%1 is skipped: %2")
                            .arg(ruleTitle(rules->rules[index]), QString::fromUtf8(error.what())));
        }
        if (!applies) {
            ++index;
            continue;
        }
        const Rule& rule = rules->rules[index];
        // The actions change the intent in place, so the old link has to be kept to notice a
        // change.
        const QString linkBefore = intent.url;
        ruleMainResults(rule, results, intent, m_cleaner);
        if (intent.url != linkBefore) {
            context.forgetUrl();
        }
        // Tested before the restart flag: a rule that carries both ends the run.
        if (isTrue(rule.stopRulesForURL)) {
            break;
        }
        // A first rule that always applies and restarts runs three times: the budget goes 3, 2, 1,
        // 0, and at 0 the loop ends without reaching the later rules.
        if (isTrue(rule.restartRulesForURL)) {
            --budget;
            index = 0;
            continue;
        }
        ++index;
    }
    return results;
}

bool Engine::ruleFilters(const Rule& rule, const std::vector<RuleTriggers>& triggers,
                         const URLIntent& intent) {
    RunContext context(intent);
    try {
        // The rule is compiled for this one call, and nothing of it is kept in the engine's cache.
        return engine_detail::applies(engine_detail::compileRule(rule),
                                      engine_detail::triggerMask(triggers), context);
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::cleanIntentLink(URLIntent& intent, const LinkCleaner& cleaner) {
    QString cleaned = cleaner.clean(intent.url);
    if (cleaned == intent.url) {
        return false;
    }
    // After two cleanings, from A to B and from B to C, url is C and receivedUrl is still A.
    if (!intent.receivedUrl) {
        intent.receivedUrl = intent.url;
    }
    intent.url = std::move(cleaned);
    return true;
}

// The order of the steps counts, because they share saveChanges: "ignore" clears it, while the
// actions after it set it again. The results are added to those of the rules that ran earlier.
void Engine::ruleMainResults(const Rule& rule, RuleResultsForUrlIntent& results, URLIntent& intent,
                             const LinkCleaner& cleaner) {
    // The actions whose whole effect is a run result of their own.
    for (const RuleActionKind& kind : ruleActionKinds()) {
        // Null for a kind whose member is not a plain flag. Otherwise it points to a pointer to
        // member, hence the double dereference on the rule.
        const auto* flag = std::get_if<RuleFlagMember>(&kind.member);
        if (kind.result && flag && isTrue(rule.**flag)) {
            results.*kind.result = true;
        }
    }
    if (isTrue(rule.cleanLink)) {
        cleanIntentLink(intent, cleaner);
        results.saveChanges = true;
    }
    if (isTrue(rule.ignore)) {
        results.ignoreAdd = true;
        results.saveChanges = false;
    }
    if (isTrue(rule.dismiss)) {
        intent.dismiss();
        results.saveChanges = true;
    }
    if (isTrue(rule.unsnooze)) {
        intent.snoozeTime(std::nullopt);
        results.saveChanges = true;
    }
    if (rule.addLabel) {
        intent.addLabel(*rule.addLabel);
        results.saveChanges = true;
    }
    if (rule.removeLabel) {
        intent.removeLabel(*rule.removeLabel);
        results.saveChanges = true;
    }
    if (rule.snoozeTime) {
        if (const auto time = snoozeTimeByLabel(*rule.snoozeTime)) {
            // A link snoozed to a moment already past would be woken at the next tick, run
            // through the same rule and snoozed again, every minute.
            if (time->time > Clock::now()) {
                intent.snoozeTime(time->time);
            } else {
                qCWarning(lcRules, "%s: snooze time \"%s\" is not after now; not snoozed",
                          qUtf8Printable(engine_detail::ruleTitle(rule)),
                          qUtf8Printable(*rule.snoozeTime));
            }
        }
        results.saveChanges = true;
    }
    if (rule.selectBrowser) {
        intent.selectBrowserName = *rule.selectBrowser;
        results.saveChanges = true;
    }
    if (rule.selectBrowserProfile) {
        intent.selectBrowserProfileName = *rule.selectBrowserProfile;
        results.saveChanges = true;
    }
    if (rule.openInApp) {
        // The last rule that names an app wins, as with the browser.
        results.openInApp = *rule.openInApp;
    }
}

}  // namespace fw
