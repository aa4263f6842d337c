#pragma once

#include "intents/url_intent.h"
#include "rules/rule_results.h"

#include <QString>

namespace fw {

// What the rules would do to one link: the intent before, a clone the engine ran on, and the
// engine's results for the clone.
struct RuleSimulationResult {
    URLIntent initialIntent;
    URLIntent simulatedIntent;
    RuleResultsForUrlIntent results;
};

// Labels listed by name in the "New Labels: " and "Removed Labels: " lines; more are counted.
inline constexpr qsizetype kMaxLabelsShown = 50;

// The plain-sentence card of one simulation, lines joined with "\n".
QString simulationCardText(const RuleSimulationResult& result);

}  // namespace fw
