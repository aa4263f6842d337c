#include "ui/widgets/day_chart_loader.h"

#include "charts/day_chart.h"
#include "core/install_paths.h"

#include <QPluginLoader>

namespace fw {

DayChart* createDayChart(const QStringList& seriesNames, const QString& accessibleName,
                         const QString& accessibleDescription, QWidget* parent, QString* error) {
    // Never unloaded: the charts it made live as long as their pages.
    static QPluginLoader loader(modulePath(QStringLiteral("forkwise-day-chart.so")));
    auto* factory = qobject_cast<DayChartFactory*>(loader.instance());
    if (!factory) {
        *error = loader.errorString();
        return nullptr;
    }
    return factory->create(seriesNames, accessibleName, accessibleDescription, parent);
}

}  // namespace fw
