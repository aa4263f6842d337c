#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace fw {

// A label as assistive technology sees it: of `role`, named by its text unless it was given a
// name of its own.
class AccessibleLabel : public QAccessibleWidget {
public:
    AccessibleLabel(QLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

template <typename Label, QAccessible::Role role>
QAccessibleInterface* accessibleLabelFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Label::staticMetaObject.className())) {
        if (auto* label = qobject_cast<Label*>(object)) {
            return new AccessibleLabel(label, role);
        }
    }
    return nullptr;
}

// Gives every label of the class `Label` (a QLabel with Q_OBJECT) the role `role`; call it from
// its constructor: the factory is installed once.
template <typename Label, QAccessible::Role role>
void installAccessibleLabelRole() {
    static const bool installed =
        (QAccessible::installFactory(&accessibleLabelFactory<Label, role>), true);
    Q_UNUSED(installed);
}

}  // namespace fw
