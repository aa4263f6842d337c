// The History and Pending pages as the program builds them, each over 100,000 links, painted
// offscreen: how long until the first screen is painted, how long until a link stored
// elsewhere is painted on it, and how much memory the open page adds to the program. For the
// Pending page also how soon "Open Latest" follows a change.

#include "ui/pages/list_pending_urls_page.h"

#include "bench_memory.h"
#include "bench_stats.h"
#include "page_frame.h"
#include "past_links_fixture.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace fw;

template <typename T>
void benchmarkKeep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

double sinceMs(long long startNs) {
    return static_cast<double>(bench::monotonicNs() - startNs) / 1e6;
}

// Opens `which` over `links` again and again: first screen, a new link, memory.
void measurePage(Page which, bench::PastLinks& links) {
    bench::PageFrame frame(links.store);
    const long idleKiB = bench::residentKiB(QCoreApplication::applicationPid());
    // Fonts, styles and the store's caches are warmed by a first page, as a running program
    // has them warm by the time its user opens the page.
    delete frame.openPage(which);

    constexpr int kRuns = 15;
    std::vector<double> firstScreen;
    std::vector<double> newLink;
    long openKiB = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long long start = bench::monotonicNs();
        std::unique_ptr<QWidget> page(frame.openPage(which));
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
    std::printf("%s page over %d links, %d runs:\n", qPrintable(pageTitle(which)), bench::kLinks,
                kRuns);
    std::printf("  first screen painted:        median %6.1f ms (p90 %.1f; goal < 100 ms)\n",
                paint.median, paint.p90);
    std::printf("  new link painted on the page: median %6.1f ms (p90 %.1f; goal < 100 ms)\n",
                arrival.median, arrival.p90);
    std::printf(
        "  resident set: %.1f MiB before the page, %.1f MiB with it open: %.2fx "
        "(goal <= 1.5x)\n",
        idleKiB / 1024.0, openKiB / 1024.0, static_cast<double>(openKiB) / idleKiB);
}

// How soon "Open Latest" of the Pending page follows a link that gets an installed browser:
// from the write to the button's new tooltip.
void measureQuickActions(bench::PastLinks& links) {
    bench::PageFrame frame(links.store);
    Browser firefox;
    firefox.name = QStringLiteral("Firefox");
    frame.browsers.publishDiscovered({firefox});
    std::unique_ptr<QWidget> page(frame.openPage(Page::pending));
    auto* pending = qobject_cast<ListPendingUrlsPage*>(page.get());
    constexpr int kRuns = 30;
    std::vector<double> updates;
    for (int run = 0; run < kRuns; ++run) {
        URLIntent intent = links.nextLink();
        intent.selectBrowserName = firefox.name;
        const long long stored = bench::monotonicNs();
        intent_store::store(links.db(), intent);
        while (!pending->openLatestButton()->accessibleDescription().endsWith(intent.url)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        updates.push_back(sinceMs(stored));
    }
    const bench::Stats update = bench::stats(updates);
    std::printf(
        "  \"Open Latest\" after a change:  median %6.1f ms (p90 %.1f; the list's own "
        "refresh included)\n",
        update.median, update.p90);
    constexpr int kQueries = 200;
    std::vector<double> queries;
    const QStringList installed{firefox.name};
    for (int run = 0; run < kQueries; ++run) {
        const long long start = bench::monotonicNs();
        for (const bool latest : {true, false}) {
            benchmarkKeep(candidateForOpen(links.db(), latest, installed));
        }
        queries.push_back(sinceMs(start));
    }
    const bench::Stats query = bench::stats(queries);
    std::printf("  both candidates read:         median %6.3f ms (p90 %.3f; goal < 5 ms)\n",
                query.median, query.p90);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measurePage(Page::history, bench::fixture());
    measurePage(Page::pending, bench::pendingFixture());
    measureQuickActions(bench::pendingFixture());
    return 0;
}
