#pragma once

#include <QList>
#include <QStringList>
#include <QtPlugin>

class QWidget;

namespace fw {

// A bar chart of counts per day, one stacked bar per day and one colour per series. It is drawn
// by a module that the program loads when a chart is first shown, so that the charting
// libraries (and the OpenGL ones below them) cost nothing at start-up.
class DayChart {
public:
    virtual ~DayChart() = default;

    // The chart's widget, owned by the parent given at creation.
    virtual QWidget* widget() = 0;
    // One category per day and, for each series, one value per day.
    virtual void setDays(const QStringList& days, const QList<QList<qreal>>& valuesBySeries) = 0;
    virtual void setDark(bool dark) = 0;
};

// What the module offers: charts with the given series names, drawn into `parent`.
class DayChartFactory {
public:
    virtual ~DayChartFactory() = default;
    virtual DayChart* create(const QStringList& seriesNames, const QString& accessibleName,
                             const QString& accessibleDescription, QWidget* parent) = 0;
};

}  // namespace fw

#define FW_DAY_CHART_FACTORY_IID "org.forkwise.DayChartFactory/1"
Q_DECLARE_INTERFACE(fw::DayChartFactory, FW_DAY_CHART_FACTORY_IID)
