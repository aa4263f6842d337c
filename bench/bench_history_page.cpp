// The History page as the program builds it, over 100,000 links already dealt with, painted
// offscreen: how long until its first screen is painted, how long until a link stored
// elsewhere is painted on it, and how much memory the open page adds to the program.

#include "app/page_wiring.h"
#include "browsers/browser_list.h"
#include "intents/link_intake.h"
#include "intents/notification_event_queue.h"
#include "intents/notification_service.h"
#include "rules/engine.h"
#include "rules/rule_results.h"
#include "ui/widgets/message_bar.h"

#include "bench_memory.h"
#include "bench_stats.h"
#include "past_links_fixture.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace fw;

double sinceMs(long long startNs) {
    return static_cast<double>(bench::monotonicNs() - startNs) / 1e6;
}

// What the main instance hands its pages.
struct Frame {
    Engine engine;
    IncomingURLQueue incoming;
    RuleResultsToExecuteQueue ruleResults;
    NotificationEventQueue notificationEvents;
    NotificationService notifications{notificationEvents, EventClock::system()};
    BrowsersPubSubReplay browsers{[] { return std::vector<Browser>{}; }};
    ShellHooks hooks;
    QWidget window;
    MessageBar* bar = new MessageBar(&window);

    explicit Frame(StoreHandle& store) : engine(store) {
        wirePageHooks(hooks,
                      {store, engine, incoming, ruleResults, notificationEvents, notifications},
                      browsers);
        window.resize(1000, 700);
    }

    // The page built and its first screen painted.
    QWidget* openPage() {
        QWidget* page = hooks.createPage(Page::history, &window, *bar);
        page->resize(window.size());
        page->grab();
        return page;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::PastLinks& links = bench::fixture();
    Frame frame(links.store);
    const long idleKiB = bench::residentKiB(QCoreApplication::applicationPid());
    // Fonts, styles and the store's caches are warmed by a first page, as a running program
    // has them warm by the time its user opens the History page.
    delete frame.openPage();

    constexpr int kRuns = 15;
    std::vector<double> firstScreen;
    std::vector<double> newLink;
    long openKiB = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long long start = bench::monotonicNs();
        std::unique_ptr<QWidget> page(frame.openPage());
        firstScreen.push_back(sinceMs(start));
        openKiB = std::max(openKiB, bench::residentKiB(QCoreApplication::applicationPid()));

        auto* list = page->findChild<QTreeView*>();
        bool inserted = false;
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted,
                         [&]() { inserted = true; });
        URLIntent intent = links.nextLink();
        const long long stored = bench::monotonicNs();
        intent_store::store(links.db(), intent);
        while (!inserted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        page->grab();
        newLink.push_back(sinceMs(stored));
    }
    const bench::Stats paint = bench::stats(firstScreen);
    const bench::Stats arrival = bench::stats(newLink);
    std::printf("History page over %d links, %d runs:\n", bench::kLinks, kRuns);
    std::printf("  first screen painted:        median %6.1f ms (p90 %.1f; goal < 100 ms)\n",
                paint.median, paint.p90);
    std::printf("  new link painted on the page: median %6.1f ms (p90 %.1f; goal < 100 ms)\n",
                arrival.median, arrival.p90);
    std::printf(
        "  resident set: %.1f MiB before the page, %.1f MiB with it open: %.2fx "
        "(goal <= 1.5x)\n",
        idleKiB / 1024.0, openKiB / 1024.0, static_cast<double>(openKiB) / idleKiB);
    return 0;
}
