/*
 * Creates the shared queue on first use and never deletes it.
 */
#include "rules/rule_results.h"

namespace fw {

RuleResultsToExecuteQueue& RuleResultsToExecuteQueue::_singleton() {
    static auto* instance = new RuleResultsToExecuteQueue;
    return *instance;
}

}  // namespace fw
