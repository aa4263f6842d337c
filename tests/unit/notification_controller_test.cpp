/*
 * Drives the controller with finished rule results and checks both directions of its notification
 * traffic over a private D-Bus bus. Links handled with notification switched on go through the
 * notification service to a test server. Actions and closings sent by that server come back
 * through the event queue, while the fixture records ids, window requests and a response count.
 * Much of this runs on posted events, so the test waits or drains before it reads the records.
 */
#include "app/forkwise_controller.h"
#include "intents/notification_service.h"
#include "settings/preferences.h"
#include "store/database.h"
#include "support/notification_test_server.h"
#include "support/private_bus.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw {
namespace {

using namespace std::chrono_literals;

// Notifications raised by the controller, and its reaction to the responses, over a private bus.
class ControllerNotifications : public ::testing::Test {
protected:
    // The bus is declared before the server because its address is needed here.
    ControllerNotifications() : server(bus.address()) {
        notificationSettingsNotifier().setValue({false, 1000ms});
        QObject::connect(&s.notifications, &NotificationService::notificationFinished, &controller,
                         [this](int id, bool) { sentIds.push_back(id); });
        QObject::connect(&controller, &ForkwiseController::showWindowRequested,
                         [this](bool focus) { windowRequests.push_back(focus); });
        controller.notificationEventHandler();
        m_responses = s.notificationEvents.queue.subscribe(
            nullptr, [this](const NotificationEventQueueItem&) { ++responses; });
    }

    // Stands for the end of rule evaluation: saving is on for both kinds of link, and only the
    // notification flag differs.
    void handle(const QString& url, bool notify) {
        URLIntent intent(url);
        RuleResultsForUrlIntent results;
        results.saveChanges = true;
        results.showNotificationMessage = notify;
        controller.handleRuleResults(intent, results);
    }

    test::PrivateSessionBus bus;
    test::TempHome home;
    test::TestServices s;
    test::NotificationTestServer server;
    ForkwiseController controller{s.services()};
    std::vector<int> sentIds;
    std::vector<bool> windowRequests;
    std::size_t responses = 0;

private:
    Subscription m_responses;
};

TEST_F(ControllerNotifications, IdsCountUpAndResponsesShowTheWindow) {
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(server.registered());
    handle(QStringLiteral("https://example.org/1"), true);
    handle(QStringLiteral("https://example.org/quiet"), false);
    handle(QStringLiteral("https://example.org/2"), true);
    ASSERT_TRUE(test::processEventsUntil([&] { return sentIds.size() >= 2; }));
    // A quiet link that used up a number would give 1 and 3 here.
    EXPECT_EQ(sentIds, (std::vector<int>{1, 2}));
    ASSERT_EQ(server.calls().size(), 2u);

    const struct {
        const char* action;
        bool showsWindow;
    } cases[] = {
        {"openForkwise", true},   {"focusForkwise", true},
        {"default", true},        {"openUrl", false},  // opening the link is the browsers' part
        {"somethingElse", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        windowRequests.clear();
        // The count runs on over the cases, so each one waits for two more than it started with:
        // its action and its closing.
        const std::size_t before = responses;
        // The server is addressed by the id it gave out itself, which need not be the controller's
        // 1 or 2.
        server.invoke(server.calls()[0].id, QString::fromLatin1(c.action));
        server.close(server.calls()[1].id, 1);  // an expired notification does nothing
        // Both responses reached the channel; the controller's deliveries are posted.
        ASSERT_TRUE(test::processEventsUntil([&] { return responses == before + 2; }));
        // Without this, a request that should not come could still be waiting when the check below
        // runs.
        test::drainEvents();
        EXPECT_EQ(windowRequests, c.showsWindow ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

}  // namespace
}  // namespace fw
