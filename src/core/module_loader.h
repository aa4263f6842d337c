#pragma once

#include <QObject>
#include <QString>

namespace fw {

// Loads a module from modulePath() and keeps it loaded for the rest of the process; the object
// it offers, or null with the loader's reason in `error`. Safe on any thread; the object then
// belongs to the application's thread, so it outlives a worker that loaded it.
QObject* loadModule(const QString& fileName, QString* error);

// A module's interface (a class declared with Q_DECLARE_INTERFACE), loaded once. Keep it in a
// function-local static: the module is then loaded on first use, once, even when threads race.
template <typename Interface>
class ModuleInterface {
public:
    explicit ModuleInterface(const QString& fileName) {
        QObject* root = loadModule(fileName, &m_error);
        m_interface = qobject_cast<Interface*>(root);
        if (root && !m_interface) {
            m_error = QStringLiteral("it does not offer %1")
                          .arg(QLatin1String(qobject_interface_iid<Interface*>()));
        }
    }

    // Null when the module cannot be used; error() then says why.
    Interface* get() const { return m_interface; }
    const QString& error() const { return m_error; }

private:
    Interface* m_interface = nullptr;
    QString m_error;
};

}  // namespace fw
