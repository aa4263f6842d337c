#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace fw {

class DayChart;

// A chart from the charting module, loaded on the first call and kept loaded; none when the
// module cannot be loaded, with the reason in `error`.
DayChart* createDayChart(const QStringList& seriesNames, const QString& accessibleName,
                         const QString& accessibleDescription, QWidget* parent, QString* error);

}  // namespace fw
