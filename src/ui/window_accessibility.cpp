#include "ui/window_accessibility.h"

#include <QAccessibleWidget>
#include <QDialog>
#include <QMainWindow>

namespace fw {

namespace {

QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Qt's own interfaces stand for its dialogs and main windows; only the classes of ours
    // are asked about here, so that Qt's widgets keep theirs.
    if (!widget || !widget->isWindow() || className.startsWith(QLatin1Char('Q')) ||
        qobject_cast<QDialog*>(widget) || qobject_cast<QMainWindow*>(widget)) {
        return nullptr;
    }
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Dialog) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    if (type == Qt::Window) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void exposeWindowsToAssistiveTechnology() {
    static const bool installed = []() {
        QAccessible::installFactory(&windowInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace fw
