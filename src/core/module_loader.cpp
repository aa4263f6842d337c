#include "core/module_loader.h"

#include "core/install_paths.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QThread>

namespace fw {

QObject* loadModule(const QString& fileName, QString* error) {
    // The library stays loaded when the loader goes: Qt unloads only on an explicit unload().
    QPluginLoader loader(modulePath(fileName));
    QObject* root = loader.instance();
    if (!root) {
        *error = loader.errorString();
        return nullptr;
    }
    if (auto* app = QCoreApplication::instance(); app && root->thread() != app->thread()) {
        root->moveToThread(app->thread());
    }
    return root;
}

}  // namespace fw
