#pragma once

#include "browsers/browser.h"
#include "models/link_list_roles.h"
#include "ui/alert_label.h"
#include "ui/link_label.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace fw::test {

// A browser named "Recorder" whose program appends the links it is given to the file `record`.
inline Browser recordingBrowser(const QString& folder, const QString& record) {
    const QString script = folder + QStringLiteral("/browser");
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Browser browser;
    browser.name = QStringLiteral("Recorder");
    browser.executable = script;
    return browser;
}

// The links of a link list, in row order.
inline QStringList linkUrls(const QAbstractItemModel& model) {
    QStringList urls;
    for (int row = 0; row < model.rowCount(); ++row) {
        urls.append(model.index(row, 0).data(LinkUrlRole).toString());
    }
    return urls;
}

// WCAG 2 relative luminance and contrast ratio.
inline double luminance(const QColor& colour) {
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The texts of the labels and links inside `root` that a person can see, in creation order.
inline QStringList visibleLabelTexts(const QWidget& root) {
    QStringList texts;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* link = qobject_cast<const fw::LinkLabel*>(widget);
        const QString text = label ? label->text() : link ? link->text() : QString();
        if (!text.isEmpty() && widget->isVisibleTo(&root)) {
            texts.append(text);
        }
    }
    return texts;
}

inline QStringList visibleWarnings(const QWidget& root) {
    QStringList texts;
    for (const fw::AlertLabel* alert : root.findChildren<fw::AlertLabel*>()) {
        if (alert->isVisibleTo(&root)) {
            texts.append(alert->text());
        }
    }
    return texts;
}

// The rows of a list widget as a person reads them.
inline QStringList rowTexts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts.append(list.item(row)->text());
    }
    return texts;
}

// The highlighted (selected) rows.
inline QStringList highlightedRows(const QListWidget& list) {
    QStringList texts;
    for (const QListWidgetItem* item : list.selectedItems()) {
        texts.append(item->text());
    }
    return texts;
}

inline void clickRow(QListWidget& list, int row) {
    const QRect rect = list.visualItemRect(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

// The entries of a menu: their labels, with "-" for a separator.
inline QStringList menuEntries(const QMenu& menu) {
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

inline QAction* menuEntry(const QMenu& menu, const QString& label) {
    for (QAction* action : menu.actions()) {
        if (action->text() == label) {
            return action;
        }
    }
    return nullptr;
}

// Chooses the entry labelled `label`; false when the menu has no such entry.
inline bool chooseEntry(const QMenu& menu, const QString& label) {
    QAction* action = menuEntry(menu, label);
    if (!action) {
        return false;
    }
    action->trigger();
    return true;
}

}  // namespace fw::test
