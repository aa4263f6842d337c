#pragma once

namespace fw {

class Engine;
class IncomingURLQueue;
class NotificationEventQueue;
class NotificationService;
class RuleResultsToExecuteQueue;
class StoreHandle;

// The services the main instance's parts share, made once by the program's entry point (tests
// make their own) and handed to each part that uses them. Every one outlives those parts.
struct Services {
    StoreHandle& store;
    Engine& engine;
    IncomingURLQueue& incoming;
    RuleResultsToExecuteQueue& ruleResults;
    NotificationEventQueue& notificationEvents;
    NotificationService& notifications;
};

}  // namespace fw
