#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace fw {

class DayChart;
class LinkStatsSource;
class MessageBar;
struct LinkStats;

// The "Stats" page: the stored links by status and by label, and the links received on each of
// the last days by how they ended, as a chart and, for a screen reader, as a table. It counts
// only while shown; `source` (owned by the page) recounts after changes to the store.
class StatsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelsShown = 20;

    StatsPage(LinkStatsSource* source, MessageBar* messageBar, QWidget* parent = nullptr);
    ~StatsPage() override;

    LinkStatsSource* source() const { return m_source; }
    bool isLoading() const;
    // The table of the per-day chart.
    QTableWidget* daysTable() const { return m_daysTable; }
    QPushButton* tableToggle() const { return m_tableToggle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onStatsChanged();
    void showStats(const LinkStats& stats);
    void fillDays(const LinkStats& stats);
    void applyChartTheme();

    LinkStatsSource* m_source;
    MessageBar* m_messageBar;
    QStackedWidget* m_stack = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_overview = nullptr;
    QWidget* m_statuses = nullptr;
    QWidget* m_labels = nullptr;
    QWidget* m_openers = nullptr;
    QWidget* m_chart = nullptr;
    DayChart* m_dayChart = nullptr;  // none when the charting module cannot be loaded
    QTableWidget* m_daysTable = nullptr;
    QPushButton* m_tableToggle = nullptr;
};

}  // namespace fw
