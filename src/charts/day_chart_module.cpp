// The charting module: the one place that links the charting libraries.

#include "charts/day_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QObject>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

class DayChartView : public QChartView, public DayChart {
public:
    DayChartView(const QStringList& seriesNames, QWidget* parent)
        : QChartView(new QChart, parent), m_series(new QStackedBarSeries(chart())) {
        chart()->legend()->setAlignment(Qt::AlignBottom);
        chart()->setMargins(QMargins(0, 0, 0, 0));
        for (const QString& name : seriesNames) {
            m_series->append(new QBarSet(name, m_series));
        }
        chart()->addSeries(m_series);
        m_days = new QBarCategoryAxis(chart());
        m_counts = new QValueAxis(chart());
        m_counts->setLabelFormat(QStringLiteral("%d"));
        // Thirty days side by side leave each label less width than "12/31" needs, and the axis
        // would cut every label to "...": upright, each needs only the height of a line, and
        // where even that is too much only every few days are named (relabel).
        m_days->setLabelsAngle(-90);
        m_days->setTruncateLabels(false);
        connect(chart(), &QChart::plotAreaChanged, this, [this]() { relabel(); });
        chart()->addAxis(m_days, Qt::AlignBottom);
        chart()->addAxis(m_counts, Qt::AlignLeft);
        m_series->attachAxis(m_days);
        m_series->attachAxis(m_counts);
        setRenderHint(QPainter::Antialiasing);
    }

    QWidget* widget() override { return this; }

    void setDays(const QStringList& days, const QList<QList<qreal>>& valuesBySeries) override {
        const QList<QBarSet*> sets = m_series->barSets();
        QList<qreal> totals(days.size(), 0);
        for (qsizetype i = 0; i < sets.size(); ++i) {
            const QList<qreal> values = valuesBySeries.value(i);
            sets[i]->remove(0, sets[i]->count());
            sets[i]->append(values);
            for (qsizetype day = 0; day < values.size() && day < totals.size(); ++day) {
                totals[day] += values[day];
            }
        }
        m_dayNames = days;
        relabel();
        const qreal highest =
            totals.isEmpty() ? 0 : *std::max_element(totals.cbegin(), totals.cend());
        m_counts->setRange(0, std::max<qreal>(highest, 1));
        m_counts->applyNiceNumbers();
        // Counts are whole: below five, ticks in between would all read as a rounded number.
        if (m_counts->max() < 5) {
            m_counts->setTickCount(static_cast<int>(m_counts->max()) + 1);
        }
    }

    void setDark(bool dark) override {
        const QChart::ChartTheme theme = dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
        // Setting a theme restyles the whole chart, so an unchanged one is skipped.
        if (chart()->theme() != theme) {
            chart()->setTheme(theme);
        }
    }

private:
    // Names the days, every day where the bars leave room for an upright label, else every
    // few days counted back from the last. The categories of an axis must differ: an unnamed
    // day gets a category of its own made of invisible characters.
    void relabel() {
        const auto count = static_cast<int>(m_dayNames.size());
        if (count == 0) {
            m_days->clear();
            return;
        }
        const qreal perDay = chart()->plotArea().width() / count;
        const int needed = QFontMetrics(m_days->labelsFont()).height() + 2 * kLabelPadding;
        const int step = perDay > 0 ? std::max(1, static_cast<int>(std::ceil(needed / perDay))) : 1;
        QStringList categories;
        for (int day = 0; day < count; ++day) {
            categories.append((count - 1 - day) % step == 0 ? m_dayNames[day]
                                                            : QString(day + 1, QChar(0x200B)));
        }
        if (categories != m_days->categories()) {
            m_days->setCategories(categories);
        }
    }

    static constexpr int kLabelPadding = 3;

    QStringList m_dayNames;
    QStackedBarSeries* m_series;
    QBarCategoryAxis* m_days = nullptr;
    QValueAxis* m_counts = nullptr;
};

}  // namespace

class DayChartModule : public QObject, public DayChartFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FW_DAY_CHART_FACTORY_IID)
    Q_INTERFACES(fw::DayChartFactory)
public:
    DayChart* create(const QStringList& seriesNames, const QString& accessibleName,
                     const QString& accessibleDescription, QWidget* parent) override {
        auto* view = new DayChartView(seriesNames, parent);
        view->setAccessibleName(accessibleName);
        view->setAccessibleDescription(accessibleDescription);
        return view;
    }
};

}  // namespace fw

#include "day_chart_module.moc"
