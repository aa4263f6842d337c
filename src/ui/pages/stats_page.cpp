/*
 * Builds a scrollable page of link counts that stays on a busy indicator until the first numbers
 * arrive. The constructor lays out the fixed frame of sections, the chart and its table, then
 * listens to the stats source, which is switched on while the page is shown and off while it is
 * hidden. Each change signal leads through onStatsChanged to showStats, which empties and refills
 * the text sections, has fillDays update the daily numbers, and then turns the stack to the
 * content. The chart is optional: when it cannot be created, the table of the same numbers takes
 * its place.
 */
#include "ui/pages/stats_page.h"

#include "charts/day_chart.h"
#include "models/link_stats.h"
#include "ui/log.h"
#include "ui/widgets/day_chart_loader.h"
#include "ui/widgets/heading_label.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_text.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace fw {

namespace {

constexpr int kMargin = 16;

// Removes what a section showed before, to be filled anew.
QVBoxLayout* clearedColumn(QWidget* section) {
    // The cast relies on the section having been made by section(), which installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(section->layout());
    // Deleting a layout item does not delete its widget, so both are deleted here. For a nested
    // layout widget() is null and its widgets would stay behind, so this suits only sections
    // holding plain widgets. The chart section contains such a nested row and is never cleared;
    // its parts are updated in place.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    return column;
}

// A caption (with an optional smaller line below it) and its number at the end.
void addRow(QVBoxLayout* column, const QString& caption, std::int64_t count,
            const QString& subtitle = {}) {
    // This is the widget the layout is installed on, so the column must already belong to a
    // section body.
    QWidget* parent = column->parentWidget();
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(plainLabel(caption, row));
    if (!subtitle.isEmpty()) {
        QLabel* small = plainLabel(subtitle, row);
        // A palette role rather than a fixed colour lets the smaller line follow a change of
        // theme.
        small->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(small);
    }
    line->addLayout(texts, 1);
    QLabel* number = plainLabel(QString::number(count), row);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(number);
    column->addWidget(row);
}

// Adds a heading and an empty body below it to the page, and returns the body. The body's layout
// is what clearedColumn() and addRow() later work on, so the heading survives each refill. The
// page layout must already be installed on a widget, which becomes the parent of both.
QWidget* section(QVBoxLayout* page, const QString& title) {
    QWidget* parent = page->parentWidget();
    page->addWidget(new HeadingLabel(title, parent));
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    page->addWidget(body);
    return body;
}

const QString kDaysTitle = QStringLiteral("Links received per day");
// The order matters: it gives the table headers and the chart series, and fillDays() lists its
// values in the same order.
const QStringList kOutcomeNames = {QStringLiteral("Opened or seen"), QStringLiteral("Dismissed"),
                                   QStringLiteral("Still pending")};

}  // namespace

StatsPage::StatsPage(LinkStatsSource* source, MessageBar* messageBar, QWidget* parent)
    : QWidget(parent), m_source(source), m_messageBar(messageBar) {
    setAccessibleName(QStringLiteral("Stats"));
    // The page becomes the parent of the source, so Qt deletes the source along with it.
    m_source->setParent(this);

    m_stack = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    m_progress = new QProgressBar(loading);
    m_progress->setRange(0, 0);  // busy, no known end
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Counting links"));
    m_progress->setMaximumWidth(200);
    loadingColumn->addWidget(m_progress, 0, Qt::AlignCenter);
    // The first page added gets index 0 and is current from the start. isLoading() tests for that
    // index and showStats() switches to index 1, so the two pages must be added in this order.
    m_stack->addWidget(loading);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::StrongFocus);  // scrolled with the keys, nothing else takes focus
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_overview = section(column, QStringLiteral("Overview"));
    m_statuses = section(column, QStringLiteral("Status breakdown"));
    m_labels = section(column, QStringLiteral("Labels"));
    m_openers = section(column, QStringLiteral("Top openers"));
    m_chart = section(column, kDaysTitle);
    column->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    QString chartError;
    // A null result means that there is no chart; the reason is then in chartError.
    m_dayChart = createDayChart(
        kOutcomeNames, kDaysTitle,
        QStringLiteral("Bar chart of the last 30 days; the same numbers are in the table"), m_chart,
        &chartError);
    if (m_dayChart) {
        m_dayChart->widget()->setMinimumHeight(260);
        m_chart->layout()->addWidget(m_dayChart->widget());
    } else {
        qCWarning(lcUi, "The chart module cannot be loaded: %s", qUtf8Printable(chartError));
        m_chart->layout()->addWidget(plainLabel(
            QStringLiteral("The chart cannot be shown (%1). The same numbers are in the table.")
                .arg(chartError),
            m_chart));
    }

    m_tableToggle = new QPushButton(QStringLiteral("Show as table"), m_chart);
    m_tableToggle->setAccessibleName(m_tableToggle->text());
    m_tableToggle->setCheckable(true);
    // One column for the day and one for each outcome: 1 + 3 = 4. The row count is only a starting
    // size, as fillDays() sets it to the number of days received.
    m_daysTable = new QTableWidget(kDaysShown, 1 + static_cast<int>(kOutcomeNames.size()), m_chart);
    m_daysTable->setAccessibleName(kDaysTitle);
    m_daysTable->setHorizontalHeaderLabels(QStringList{QStringLiteral("Day")} + kOutcomeNames);
    m_daysTable->verticalHeader()->setVisible(false);
    m_daysTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_daysTable->setMinimumHeight(320);
    // Without the chart the table is the only view of these numbers.
    m_daysTable->setVisible(!m_dayChart);
    m_tableToggle->setVisible(m_dayChart != nullptr);
    // The button starts unchecked, which agrees with the hidden table and its first caption, so
    // the handler need not run once at the start.
    connect(m_tableToggle, &QPushButton::toggled, this, [this](bool shown) {
        m_daysTable->setVisible(shown);
        m_tableToggle->setText(shown ? QStringLiteral("Hide table")
                                     : QStringLiteral("Show as table"));
        m_tableToggle->setAccessibleName(m_tableToggle->text());
    });
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addWidget(m_tableToggle);
    toggleRow->addStretch(1);
    static_cast<QVBoxLayout*>(m_chart->layout())->addLayout(toggleRow);
    m_chart->layout()->addWidget(m_daysTable);

    connect(m_source, &LinkStatsSource::statsChanged, this, &StatsPage::onStatsChanged);
    connect(m_source, &LinkStatsSource::failed, this, [this](const QString& message) {
        if (m_messageBar) {
            m_messageBar->showMessage({QStringLiteral("Cannot count the links: ") + message, true});
        }
    });
}

StatsPage::~StatsPage() = default;

bool StatsPage::isLoading() const {
    return m_stack->currentIndex() == 0;
}

void StatsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A switch between light and dark while the page is open arrives as a palette change.
    if (event->type() == QEvent::PaletteChange) {
        applyChartTheme();
    }
}

void StatsPage::applyChartTheme() {
    if (m_dayChart) {
        // Lightness runs from 0 to 255, so the middle decides: a window colour of lightness 32
        // gives a dark chart, one of 240 a light chart.
        m_dayChart->setDark(palette().color(QPalette::Window).lightness() < 128);
    }
}

void StatsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The constructor does not set the theme, so the chart gets it here at the latest, before the
    // page is seen.
    applyChartTheme();
    m_source->setActive(true);
}

void StatsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_source->setActive(false);
}

void StatsPage::onStatsChanged() {
    // The signal may come while the source holds no numbers; whatever the page shows then stays.
    if (m_source->stats()) {
        showStats(*m_source->stats());
    }
}

void StatsPage::showStats(const LinkStats& stats) {
    const std::int64_t total = stats.total();

    QVBoxLayout* overview = clearedColumn(m_overview);
    const std::pair<QString, std::int64_t> overviewRows[] = {
        {QStringLiteral("Total URLs"), total},
        {QStringLiteral("Pending"), stats.pending},
        {QStringLiteral("History (seen + dismissed)"), stats.seen + stats.dismissed},
        {QStringLiteral("Scheduled"), stats.scheduled},
    };
    for (const auto& [caption, count] : overviewRows) {
        // The divider goes before each row but the first, so none is left at the top or the
        // bottom.
        if (overview->count() > 0) {
            overview->addWidget(divider(m_overview));
        }
        addRow(overview, caption, count);
    }

    QVBoxLayout* statuses = clearedColumn(m_statuses);
    const std::pair<QString, std::int64_t> statusRows[] = {
        {QStringLiteral("Pending"), stats.pending},
        {QStringLiteral("Seen"), stats.seen},
        {QStringLiteral("Dismissed"), stats.dismissed},
        {QStringLiteral("Scheduled"), stats.scheduled},
    };
    for (const auto& [caption, count] : statusRows) {
        addRow(statuses, caption, count, percentOfTotal(count, total));
    }

    QVBoxLayout* labels = clearedColumn(m_labels);
    const auto distinct = static_cast<std::int64_t>(stats.labels.size());
    addRow(labels, QStringLiteral("Unique labels"), distinct);
    if (stats.labels.empty()) {
        labels->addWidget(plainLabel(QStringLiteral("No labels applied yet."), m_labels));
    } else {
        labels->addWidget(divider(m_labels));
        // Nothing is sorted here: the first entries are taken as they come, so the source has to
        // deliver the most used labels first. The row above still counts all of them.
        const std::size_t shown = std::min<std::size_t>(stats.labels.size(), kLabelsShown);
        for (std::size_t i = 0; i < shown; ++i) {
            addRow(labels, stats.labels[i].label, stats.labels[i].count);
        }
        if (distinct > kLabelsShown) {
            QLabel* closing = plainLabel(
                QStringLiteral("Showing the top 20 labels out of %1.").arg(distinct), m_labels);
            QFont small = closing->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            closing->setFont(small);
            labels->addWidget(closing);
        }
    }

    QVBoxLayout* openers = clearedColumn(m_openers);
    if (stats.openers.empty()) {
        openers->addWidget(
            plainLabel(QStringLiteral("No link has said which program opened it yet."), m_openers));
    }
    for (const OpenerCount& opener : stats.openers) {
        addRow(openers, opener.opener, opener.count);
    }

    fillDays(stats);
    m_stack->setCurrentIndex(1);
}

void StatsPage::fillDays(const LinkStats& stats) {
    QStringList days;
    // One empty list for each outcome; the loop below appends one value per day to each, which
    // keeps them as long as the list of days.
    QList<QList<qreal>> valuesBySeries(kOutcomeNames.size());
    m_daysTable->setRowCount(static_cast<int>(stats.days.size()));
    for (int row = 0; row < static_cast<int>(stats.days.size()); ++row) {
        const DayOutcomes& day = stats.days[static_cast<std::size_t>(row)];
        // Month and day: the categories of an axis must differ, and 30 days may hold one day
        // number twice.
        days.append(day.day.toString(QStringLiteral("M/d")));
        const std::int64_t values[] = {day.openedOrSeen, day.dismissed, day.waiting};
        m_daysTable->setItem(row, 0,
                             new QTableWidgetItem(day.day.toString(QStringLiteral("ddd d MMM"))));
        // A day with the values 4, 1 and 2 puts 4 in column 1, 1 in column 2 and 2 in column 3,
        // since column 0 holds the day, and adds one value to each series. The bound has to match
        // both the array above and kOutcomeNames.
        for (int i = 0; i < 3; ++i) {
            valuesBySeries[i].append(static_cast<qreal>(values[i]));
            auto* item = new QTableWidgetItem(QString::number(values[i]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one a cell held before, so refilling leaks
            // nothing.
            m_daysTable->setItem(row, i + 1, item);
        }
    }
    m_daysTable->resizeColumnsToContents();
    if (m_dayChart) {
        m_dayChart->setDays(days, valuesBySeries);
    }
}

}  // namespace fw
