#pragma once

#include "rules/rule.h"

#include <QComboBox>
#include <QLabel>

namespace fw {

// The fields the condition dialogs share.

// A list of every value of the rule enum `E`, named as the rule language names them, with
// `current` chosen.
template <typename E>
QComboBox* enumBox(const QString& name, E current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    for (E value : allValues<E>()) {
        box->addItem(code(value), static_cast<int>(value));
    }
    box->setCurrentIndex(static_cast<int>(current));
    return box;
}

// The caption above a field; its mnemonic moves the keyboard to `buddy`.
inline QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace fw
