/*
 * Lets the user pick values by typing their names, and shows the chosen ones as chips with a
 * delete mark. Typed text goes through take, which looks up the name and reports its value to
 * m_onAdd; a delete mark reports to m_onRemove. Neither touches the chips: they change only when
 * setChosen is called with the new values. The checked state of the toggle is the one record of
 * whether the input row is open, and setOpen brings the rest into line with it.
 */
#include "ui/widgets/tag_input_enum.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fw {

namespace {

QToolButton* iconButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    // A sign such as "+" says little when read aloud, so the tip is the spoken name too.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TagInputEnum::TagInputEnum(const QString& label, const QString& hint, Names names,
                           std::function<void(int)> onAdd, std::function<void(int)> onRemove,
                           QWidget* parent)
    : QWidget(parent),
      m_names(std::move(names)),
      m_onAdd(std::move(onAdd)),
      m_onRemove(std::move(onRemove)) {
    auto* caption = new QLabel(label, this);
    m_chips = new QHBoxLayout;
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_toggle = iconButton(QStringLiteral("+"), QStringLiteral("Add a value"), this);
    m_toggle->setCheckable(true);
    connect(m_toggle, &QToolButton::toggled, this, &TagInputEnum::setOpen);

    m_input = new QWidget(this);
    m_field = new QLineEdit(m_input);
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(label);
    // The filter sees Enter and Escape before the field does, and so before a dialog around it
    // could act on them.
    m_field->installEventFilter(this);
    m_plus = iconButton(QStringLiteral("+"), QStringLiteral("Add"), m_input);
    connect(m_plus, &QToolButton::clicked, this, [this]() { take(m_field->text().trimmed()); });
    auto* inputRow = new QHBoxLayout(m_input);
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->addWidget(m_field, 1);
    inputRow->addWidget(m_plus);
    caption->setBuddy(m_field);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addLayout(m_chips);
    row->addWidget(m_toggle);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_input);
    // The toggle starts unchecked, so this call goes straight on to hide the input row.
    setOpen(false);
}

// Rebuilds the whole row of chips in the order of the values; nothing is reported through the
// callbacks.
void TagInputEnum::setChosen(const std::vector<int>& values) {
    m_chosen = values;
    // Later, not now: the chip whose delete mark was clicked is still in its click handler.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        // A chip out of the layout would still be painted until its deletion, so it is hidden at
        // once. The layout item belongs to the caller after takeAt and is deleted directly.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (int value : values) {
        const QString name = nameOf(value);
        auto* chip = new QFrame(this);
        chip->setFrameShape(QFrame::StyledPanel);
        auto* text = new QLabel(name, chip);
        text->setTextFormat(Qt::PlainText);
        auto* remove = iconButton(QStringLiteral("\u00d7"), QStringLiteral("Remove ") + name, chip);
        // The key by which removeButton finds this button.
        remove->setObjectName(name);
        // The value is captured by copy, so the handler does not depend on the list passed to
        // setChosen.
        connect(remove, &QToolButton::clicked, this, [this, value]() {
            if (m_onRemove) {
                m_onRemove(value);
            }
        });
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(6, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(text);
        layout->addWidget(remove);
        m_chips->addWidget(chip);
    }
}

bool TagInputEnum::isOpen() const {
    return m_toggle->isChecked();
}

// Gives null when no chip has that name. Values without a known name share "?", and the first of
// them is returned.
QToolButton* TagInputEnum::removeButton(const QString& name) const {
    for (int i = 0; i < m_chips->count(); ++i) {
        if (auto* button = m_chips->itemAt(i)->widget()->findChild<QToolButton*>(name)) {
            return button;
        }
    }
    return nullptr;
}

QStringList TagInputEnum::chipTexts() const {
    QStringList texts;
    for (int i = 0; i < m_chips->count(); ++i) {
        texts << m_chips->itemAt(i)->widget()->findChild<QLabel*>()->text();
    }
    return texts;
}

bool TagInputEnum::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            // Enter takes the text as typed; only the plus button forgives blanks around it.
            take(m_field->text());
            // Returning true ends the key press here, even when take found no such name.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Closes only the input row and drops what was typed.
            setOpen(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagInputEnum::setOpen(bool open) {
    // On a closed row, setOpen(true) checks the toggle, whose signal calls setOpen(true) again;
    // now the two states agree and the work below is done once. A click on the toggle has already
    // changed its state and enters at that second step.
    if (m_toggle->isChecked() != open) {
        m_toggle->setChecked(open);  // comes back here through toggled
        return;
    }
    m_toggle->setText(open ? QStringLiteral("\u2212") : QStringLiteral("+"));
    m_field->clear();
    // Asked before hiding, because a hidden widget loses the focus. It goes to the toggle only if
    // it was inside the input row, so closing never takes it from another field.
    const bool hadFocus = m_input->isAncestorOf(QApplication::focusWidget());
    m_input->setVisible(open);
    if (open) {
        m_field->setFocus();
    } else if (hadFocus) {
        m_toggle->setFocus();
    }
}

// The name must match exactly, including case. An unknown one leaves the row open with the text in
// place to be corrected; a value already chosen is not reported again, but closes the row like a
// new one.
void TagInputEnum::take(const QString& text) {
    const auto named = std::find_if(m_names.begin(), m_names.end(),
                                    [&text](const auto& entry) { return entry.first == text; });
    if (named == m_names.end()) {
        return;
    }
    const int value = named->second;
    const bool chosen = std::find(m_chosen.begin(), m_chosen.end(), value) != m_chosen.end();
    if (!chosen && m_onAdd) {
        m_onAdd(value);
    }
    setOpen(false);
}

// If several names share the value, the first in the list is shown.
QString TagInputEnum::nameOf(int value) const {
    for (const auto& [name, named] : m_names) {
        if (named == value) {
            return name;
        }
    }
    return QStringLiteral("?");
}

}  // namespace fw
