#pragma once

// A store of 100,000 links already dealt with (opened, one in ten dismissed afterwards), each
// with its "opened" entry and every third labelled, as the past list benchmarks read it; or of
// 100,000 pending links, every fifth with a selected browser, as the pending list reads it.

#include "intents/url_intent_store.h"
#include "store/database.h"

#include <QTemporaryDir>

#include <vector>

namespace fw::bench {

inline constexpr int kLinks = 100'000;
inline constexpr Micros kStart = 1'700'000'000'000'000;

inline const std::vector<URLIntentStatus> kPast = {URLIntentStatus::seen,
                                                   URLIntentStatus::dismissed};

struct PastLinks {
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/forkwise.sqlite")};
    Micros newest = kStart;

    Database& db() { return store.database(); }

    const bool pending;

    explicit PastLinks(bool pendingLinks = false) : pending(pendingLinks) {
        Database& database = db();
        database.write([&]() {
            for (int i = 0; i < kLinks; ++i) {
                URLIntent intent(QStringLiteral("https://example.org/articles/%1?ref=feed").arg(i));
                intent.created = newest = kStart + static_cast<Micros>(i) * kMicrosPerMinute;
                if (pending) {
                    if (i % 5 == 0) {
                        intent.selectBrowserName = QStringLiteral("Firefox");
                    }
                    if (i % 3 == 0) {
                        intent.labels = QStringList{QStringLiteral("work")};
                    }
                    intent_store::put(database, intent);
                    continue;
                }
                intent.status = URLIntentStatus::seen;
                intent.lastOpened = intent.created + kMicrosPerMinute;
                if (i % 10 == 0) {
                    intent.status = URLIntentStatus::dismissed;
                    intent.lastDismissed = intent.lastOpened;
                }
                if (i % 3 == 0) {
                    intent.labels = QStringList{QStringLiteral("work")};
                }
                URLIntentAction opened;
                opened.action = URLIntentActions::opened;
                opened.created = *intent.lastOpened;
                opened.browserName = QStringLiteral("Firefox");
                if (i % 2 == 0) {
                    opened.browserProfileName = QStringLiteral("default-release");
                }
                intent_store::recordAction(database, intent, opened);
            }
        });
        database.exec("ANALYZE");
    }

    // A link of the list newer than every other, so it appears on the first row.
    URLIntent nextLink() {
        URLIntent intent(QStringLiteral("https://example.org/new/%1").arg(newest));
        intent.created = newest += kMicrosPerMinute;
        if (!pending) {
            intent.status = URLIntentStatus::seen;
            intent.lastOpened = intent.created;
        }
        return intent;
    }
};

// Made once per benchmark program: filling it takes seconds.
inline PastLinks& fixture() {
    static PastLinks instance;
    return instance;
}
inline PastLinks& pendingFixture() {
    static PastLinks instance(true);
    return instance;
}

}  // namespace fw::bench
