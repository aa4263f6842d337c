#pragma once

#include "core/pub_sub_queue.h"
#include "intents/url_intent.h"

#include <QString>

#include <optional>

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
    // A new short link is to be followed to where it leads, and its rules run on that.
    bool expandShortLink = false;
    // Hand the link to this app, when an installed one takes it; otherwise it goes by the
    // other results, as if no rule had named an app.
    std::optional<QString> openInApp = std::nullopt;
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
