/*
 * Defines the flags that a rule run leaves for one link, and the process-wide queue that passes
 * them on together with that link.
 */
#pragma once

#include "core/pub_sub_queue.h"
#include "intents/url_intent.h"

namespace fw {

// What remains to be done for one link after one rule run.
struct RuleResultsForUrlIntent {
    bool saveChanges = false;
    bool ignoreAdd = false;
    bool getSocialMediaCard = false;
    bool showWindow = false;
    bool showWindowAndTakeFocus = false;
    bool showNotificationMessage = false;
    bool immediatelyOpen = false;
    bool promptOpen = false;
    // Defaulted, so a flag added above is compared too.
    bool operator==(const RuleResultsForUrlIntent&) const = default;
};

struct RuleResultsToExecuteQueueItem {
    RuleResultsForUrlIntent results;
    URLIntent intent;
};

class RuleResultsToExecuteQueue {
public:
    static RuleResultsToExecuteQueue& _singleton();
    PubSubQueue<RuleResultsToExecuteQueueItem> queue;
};

}  // namespace fw
