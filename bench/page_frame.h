#pragma once

// What the main instance hands its link pages, for benchmarks that build a page as the program
// does and paint it offscreen.

#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "ui/widgets/message_bar.h"

#include <QWidget>

#include <vector>

namespace fw::bench {

struct PageFrame {
    Engine engine;
    IncomingURLQueue incoming;
    RuleResultsToExecuteQueue ruleResults;
    NotificationEventQueue notificationEvents;
    NotificationService notifications{notificationEvents, EventClock::system()};
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    ShellHooks hooks;
    QWidget window;
    MessageBar* bar = new MessageBar(&window);

    explicit PageFrame(StoreHandle& store) : engine(store) {
        wirePageHooks(hooks,
                      {store, engine, incoming, ruleResults, notificationEvents, notifications},
                      browsers);
        window.resize(1000, 700);
    }

    // The page built and its first screen painted.
    QWidget* openPage(Page which) {
        QWidget* page = hooks.createPage(which, &window, *bar);
        page->resize(window.size());
        page->grab();
        return page;
    }
};

}  // namespace fw::bench
