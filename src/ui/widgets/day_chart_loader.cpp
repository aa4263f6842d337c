#include "ui/widgets/day_chart_loader.h"

#include "charts/day_chart.h"
#include "core/module_loader.h"

namespace fw {

DayChart* createDayChart(const QStringList& seriesNames, const QString& accessibleName,
                         const QString& accessibleDescription, QWidget* parent, QString* error) {
    // Never unloaded: the charts it made live as long as their pages.
    static const ModuleInterface<DayChartFactory> module(QStringLiteral("forkwise-day-chart.so"));
    if (!module.get()) {
        *error = module.error();
        return nullptr;
    }
    return module.get()->create(seriesNames, accessibleName, accessibleDescription, parent);
}

}  // namespace fw
