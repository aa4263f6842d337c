// The Pending, History and Snoozed pages as the program builds them over 1,000,000 stored links,
// painted offscreen: how long until each page's first screen is painted, and how long each
// keystroke typed into its search field takes until the narrowed list is painted. The words
// typed run from a first letter that begins many words to a word of a few hundred links.

#include "intents/url_intent_store.h"
#include "models/link_list_model.h"
#include "store/database.h"
#include "ui/widgets/link_search_bar.h"

#include "bench_stats.h"
#include "page_frame.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace fw;

constexpr int kLinks = 1'000'000;
constexpr Micros kStart = 1'700'000'000'000'000;

double sinceMs(long long startNs) {
    return static_cast<double>(bench::monotonicNs() - startNs) / 1e6;
}

// A pronounceable word for `n`, the same for the same number: a vocabulary of titles.
QString word(int n) {
    static const char* const syllables[] = {"ka", "te", "lo", "mi", "su", "ra", "ne", "po",
                                            "di", "va", "ge", "zu", "fo", "bi", "ch", "ri"};
    QString text;
    for (int i = 0; i < 3; ++i) {
        text += QLatin1String(syllables[n % 16]);
        n /= 16;
    }
    return text;
}

// Four in ten links pending, four in ten opened (one in ten of them dismissed afterwards), two
// in ten snoozed; each with a title of three words from 4,096, every seventh labelled, every
// fiftieth with a note.
struct Store {
    QTemporaryDir dir;
    StoreHandle store{dir.path() + QStringLiteral("/forkwise.sqlite")};

    Store() {
        Database& db = store.database();
        const long long start = bench::monotonicNs();
        db.write([&]() {
            for (int i = 0; i < kLinks; ++i) {
                URLIntent intent(QStringLiteral("https://site%1.example/articles/%2?ref=feed")
                                     .arg(i % 500)
                                     .arg(i));
                intent.created = kStart + static_cast<Micros>(i) * kMicrosPerMinute;
                intent.title = QStringLiteral("%1 %2 %3")
                                   .arg(word(i * 7 % 4096), word(i * 13 % 4096), word(i % 4093));
                if (i % 7 == 0) {
                    intent.labels = QStringList{QStringLiteral("Work")};
                }
                if (i % 50 == 0) {
                    intent.notes = QStringLiteral("read before the Zürich meeting");
                }
                switch (i % 10) {
                    case 0:
                    case 1:
                    case 2:
                    case 3:
                        break;
                    case 4:
                    case 5:
                    case 6:
                    case 7:
                        intent.status =
                            i % 40 == 4 ? URLIntentStatus::dismissed : URLIntentStatus::seen;
                        intent.lastOpened = intent.created + (i % 97) * kMicrosPerMinute * 60;
                        break;
                    default:
                        intent.status = URLIntentStatus::scheduled;
                        intent.snoozedUntil =
                            intent.created + (i % 89) * kMicrosPerMinute * 60 * 24;
                        break;
                }
                intent_store::put(db, intent);
            }
        });
        db.exec("ANALYZE");
        std::printf("%d links stored in %.1f s\n", kLinks, sinceMs(start) / 1000);
    }
};

void measurePage(Page which, Store& links) {
    bench::PageFrame frame(links.store);
    // Fonts, styles and the store's caches are warmed by a first page, as a running program
    // has them warm by the time its user opens the page.
    delete frame.openPage(which);

    constexpr int kRuns = 10;
    std::vector<double> firstScreen;
    for (int run = 0; run < kRuns; ++run) {
        const long long start = bench::monotonicNs();
        std::unique_ptr<QWidget> page(frame.openPage(which));
        firstScreen.push_back(sinceMs(start));
    }
    const bench::Stats paint = bench::stats(firstScreen);
    std::printf("%s page over %d links:\n", qPrintable(pageTitle(which)), kLinks);
    std::printf("  first screen painted:  median %6.1f ms (p90 %.1f; goal < 10 ms)\n", paint.median,
                paint.p90);

    std::unique_ptr<QWidget> page(frame.openPage(which));
    auto* field = page->findChild<LinkSearchBar*>()->field();
    auto* model = qobject_cast<LinkListModel*>(page->findChild<QTreeView*>()->model());
    for (const QString& typed :
         {QStringLiteral("kalo"), QStringLiteral("zurich"), QStringLiteral("site42 work")}) {
        std::vector<double> keys;
        std::vector<double> wholes;
        std::printf(
            "  typing \"%s\", each keystroke until painted (until the whole list is read):\n   ",
            qPrintable(typed));
        for (int round = 0; round < 5; ++round) {
            field->clear();
            page->grab();
            while (model->holdsFirstRowsOnly()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            for (const QChar c : typed) {
                const long long start = bench::monotonicNs();
                field->insert(QString(c));
                page->grab();
                const double ms = sinceMs(start);
                // The rest of the matches, read on the event loop's turn after the paint.
                while (model->holdsFirstRowsOnly()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                }
                const double whole = sinceMs(start);
                keys.push_back(ms);
                wholes.push_back(whole);
                if (round == 0) {
                    std::printf(" %.1f (%.1f)", ms, whole);
                }
            }
        }
        const bench::Stats key = bench::stats(keys);
        const bench::Stats whole = bench::stats(wholes);
        std::printf(
            " ms\n    %d matches; painted: median %.1f ms, p90 %.1f, worst %.1f (goal < 20 ms);"
            " whole list: median %.1f ms, p90 %.1f\n",
            model->rowCount(), key.median, key.p90, *std::max_element(keys.begin(), keys.end()),
            whole.median, whole.p90);
    }
    // Esc: the whole list again.
    std::vector<double> clears;
    for (int round = 0; round < 5; ++round) {
        field->setText(QStringLiteral("zurich"));
        page->grab();
        const long long start = bench::monotonicNs();
        field->clear();
        page->grab();
        clears.push_back(sinceMs(start));
        while (model->holdsFirstRowsOnly()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    const bench::Stats clear = bench::stats(clears);
    std::printf("  clearing the search until painted: median %.1f ms, p90 %.1f\n", clear.median,
                clear.p90);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Store links;
    for (Page which : {Page::pending, Page::history, Page::snoozed}) {
        measurePage(which, links);
    }
    return 0;
}
