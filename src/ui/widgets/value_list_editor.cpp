/*
 * Lets the user build a list of strings held in a QStringListModel, which starts from the given
 * values and is changed only here. The buttons and the keys caught in eventFilter() end in the
 * same two handlers, so a click and a key press do the same thing. Each handler edits the model
 * first and emits changed() last, so a listener that calls values() sees the new list. The
 * selection decides which row goes and whether the remove button is enabled.
 */
#include "ui/widgets/value_list_editor.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

#include <algorithm>

namespace fw {

ValueListEditor::ValueListEditor(const QString& name, const QStringList& values, QWidget* parent)
    : QWidget(parent) {
    m_values = new QStringListModel(values, this);
    m_list = new QListView(this);
    m_list->setModel(m_values);
    m_list->setAccessibleName(name);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setMaximumHeight(120);

    const auto makeButton = [this](const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setAccessibleName(text);
        // Enter in the dialog saves; these two never take it.
        button->setAutoDefault(false);
        return button;
    };
    m_remove = makeButton(QStringLiteral("Remove"));
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(QStringLiteral("New value"));
    m_add = makeButton(QStringLiteral("Add"));

    connect(m_add, &QPushButton::clicked, this, &ValueListEditor::onAddClicked);
    connect(m_remove, &QPushButton::clicked, this, &ValueListEditor::onRemoveClicked);
    m_field->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ValueListEditor::updateRemoveButton);
    // The row the keyboard is on is the chosen one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The current index can be invalid, as when the last entry goes, and then there is
                // no row to select.
                if (current.isValid()) {
                    m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
                }
            });
    // Removing rows can take the selection with them, so the button is checked again once they are
    // gone.
    connect(m_values, &QAbstractItemModel::rowsRemoved, this, &ValueListEditor::updateRemoveButton);
    // No signal has fired yet; with nothing selected the button starts disabled.
    updateRemoveButton();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_list, 0, 0);
    grid->addWidget(m_remove, 0, 1, Qt::AlignTop);
    grid->addWidget(m_field, 1, 0);
    grid->addWidget(m_add, 1, 1);
    setTabOrder(m_list, m_remove);
    setTabOrder(m_remove, m_field);
    setTabOrder(m_field, m_add);
}

QStringList ValueListEditor::values() const {
    return m_values->stringList();
}

bool ValueListEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key, Key_Enter the one on the keypad.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Taken here so that Enter in the field adds instead of reaching the default button;
        // Ctrl+Enter still saves.
        if (watched == m_field && enter && !key->modifiers().testFlag(Qt::ControlModifier)) {
            onAddClicked();
            return true;
        }
        if (watched == m_list && key->matches(QKeySequence::Delete)) {
            onRemoveClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ValueListEditor::onAddClicked() {
    // Taken as typed: a blank is a value like any other, and repeats are allowed.
    const QString value = m_field->text();
    // Empty text adds no row and emits nothing.
    if (value.isEmpty()) {
        return;
    }
    // The count before the insertion is the index of the new last row: with 3 entries, row 3 is
    // inserted and then filled.
    const int row = m_values->rowCount();
    m_values->insertRows(row, 1);
    m_values->setData(m_values->index(row), value);
    m_list->scrollTo(m_values->index(row));
    m_field->clear();
    emit changed();
}

void ValueListEditor::onRemoveClicked() {
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    const int row = selected.first().row();
    m_values->removeRows(row, 1);
    if (const int rows = m_values->rowCount(); rows > 0) {
        // Keeps a row chosen so that Delete can be pressed again. Removing row 2 of 3 leaves 2
        // rows, and min(2, 1) picks row 1, the new last one; removing row 0 picks row 0, the entry
        // that moved up.
        m_list->setCurrentIndex(m_values->index(std::min(row, rows - 1)));
    }
    emit changed();
}

void ValueListEditor::updateRemoveButton() {
    m_remove->setEnabled(m_list->selectionModel()->hasSelection());
}

}  // namespace fw
