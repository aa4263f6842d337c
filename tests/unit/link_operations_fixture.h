#pragma once

// A real store, an engine with rules of the test's choosing, the rule-results channel and a
// browser list, for the tests of a link page's operations.

#include "browsers/browser_list.h"
#include "intents/url_intent_store.h"
#include "models/link_operations.h"
#include "rules/engine.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_results.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace fw::test {

using Status = URLIntentStatus;

inline const std::vector<Status> kPending = {Status::pending};
inline const std::vector<Status> kPast = {Status::seen, Status::dismissed};
inline const std::vector<Status> kSnoozed = {Status::scheduled};
inline const QString kLeft = QStringLiteral("This link is no longer in this list");

// A store, an engine with rules of the test's choosing, the rule-results channel and a browser
// list, all real; the operations of one page over them.
class LinkOperationsTest : public ::testing::Test {
protected:
    LinkOperationsTest() {
        m_published = ruleResults.queue.subscribe(
            &m_context,
            [this](const RuleResultsToExecuteQueueItem& item) { published.push_back(item); });
    }

    Database& db() { return store.database(); }

    std::int64_t add(Status status, const QString& url = QStringLiteral("https://example.org/a")) {
        URLIntent intent(url);
        intent.created = 1000;
        intent.status = status;
        intent.notes = QStringLiteral("old notes");
        intent.labels = QStringList{QStringLiteral("old")};
        intent.title = QStringLiteral("Old title");
        if (status == Status::seen) {
            intent.lastOpened = 2000;
        } else if (status == Status::dismissed) {
            intent.lastDismissed = 3000;
        } else if (status == Status::scheduled) {
            intent.snoozedUntil = 4000;
        }
        intent_store::store(db(), intent);
        return intent.id;
    }

    // `count` pending links, in one transaction.
    std::vector<std::int64_t> addPending(int count) {
        std::vector<std::int64_t> ids;
        ids.reserve(static_cast<std::size_t>(count));
        db().write([&]() {
            for (int i = 0; i < count; ++i) {
                ids.push_back(add(Status::pending));
            }
        });
        return ids;
    }

    // Deletes the link as another program might (the program itself never does).
    void remove(std::int64_t id) {
        db().write([&]() {
            db().prepare("DELETE FROM URLIntentLabel WHERE intent = ?1").bind(1, id).run();
            db().prepare("DELETE FROM URLIntent WHERE id = ?1").bind(1, id).run();
        });
    }

    URLIntent stored(std::int64_t id) {
        std::optional<URLIntent> intent = intent_store::findById(db(), id);
        EXPECT_TRUE(intent.has_value()) << "link " << id;
        return intent.value_or(URLIntent());
    }

    void setRules(const std::vector<const char*>& texts) {
        std::vector<Rule> rules;
        int position = 0;
        for (const char* text : texts) {
            Rule rule = parseRuleDsl(QString::fromUtf8(text));
            rule.position = ++position;
            rules.push_back(std::move(rule));
        }
        engine.setRules(std::move(rules));
    }

    // Operations of a page whose browser list has arrived.
    std::unique_ptr<LinkOperations> operations(std::vector<Status> statuses,
                                               const std::vector<Browser>& installed = {}) {
        browsers.publishDiscovered(installed);
        auto ops = std::make_unique<LinkOperations>(store, engine, ruleResults, browsers,
                                                    std::move(statuses));
        EXPECT_TRUE(test::processEventsUntil([&] { return ops->browsers().has_value(); }));
        return ops;
    }

    test::ScopedTimeZone tz{"Europe/Berlin"};
    test::ScopedClock clock{test::localTime("2024-05-01 09:30:00")};
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/db/forkwise.sqlite")};
    Engine engine;
    RuleResultsToExecuteQueue ruleResults;
    BrowsersPubSubReplay browsers{[]() { return std::vector<Browser>{}; }};
    std::vector<RuleResultsToExecuteQueueItem> published;

private:
    QObject m_context;
    Subscription m_published;
};

}  // namespace fw::test
