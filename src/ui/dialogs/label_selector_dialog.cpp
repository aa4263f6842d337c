#include "ui/dialogs/label_selector_dialog.h"

#include "ui/alert_label.h"
#include "ui/dialogs/dialog_seam.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace fw {

namespace {

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

}  // namespace

LabelSelectorDialog::LabelSelectorDialog(const QString& title, const QStringList& labels,
                                         QWidget* parent, Check check)
    : QDialog(parent), m_check(std::move(check)) {
    setWindowTitle(title);
    setMinimumWidth(360);

    m_labels = new QStringListModel(labels, this);
    m_list = new QListView(this);
    m_list->setModel(m_labels);
    m_list->setAccessibleName(title);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);

    m_remove = makeButton(QStringLiteral("Remove"), this);
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(QStringLiteral("New label"));
    m_add = makeButton(QStringLiteral("Add"), this);
    m_problem = new AlertLabel(QString(), this, AlertLabel::Tone::error);
    m_problem->hide();
    m_cancel = makeButton(QStringLiteral("Cancel"), this);
    m_save = makeButton(QStringLiteral("Save"), this);
    // Enter belongs to the field (it adds the label) and, elsewhere, to "Save"; "Add" and
    // "Remove" never become the default button.
    m_add->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    m_save->setDefault(true);

    connect(m_add, &QPushButton::clicked, this, &LabelSelectorDialog::onAddClicked);
    connect(m_remove, &QPushButton::clicked, this, &LabelSelectorDialog::onRemoveClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field adds its label, Delete in the list removes the chosen one.
    m_field->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LabelSelectorDialog::updateRemoveButton);
    // The row the keyboard is on is the chosen one, also when the list first takes the focus
    // (the view then makes the first row current without choosing it).
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
                }
            });
    connect(m_labels, &QAbstractItemModel::rowsRemoved, this,
            &LabelSelectorDialog::updateRemoveButton);
    updateRemoveButton();

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addWidget(m_remove, 0, Qt::AlignTop);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_field, 1);
    addRow->addWidget(m_add);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto* column = new QVBoxLayout(this);
    column->addLayout(listRow, 1);
    column->addLayout(addRow);
    column->addWidget(m_problem);
    column->addLayout(buttons);

    setTabOrder(m_list, m_remove);
    setTabOrder(m_remove, m_field);
    setTabOrder(m_field, m_add);
    setTabOrder(m_add, m_cancel);
    setTabOrder(m_cancel, m_save);
    m_field->setFocus();
}

void LabelSelectorDialog::ask(QWidget* parent, const QString& title,
                              const std::optional<QStringList>& labels,
                              std::function<void(std::optional<QStringList>)> done, Check check) {
    auto* dialog =
        new LabelSelectorDialog(title, labels.value_or(QStringList()), parent, std::move(check));
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? std::optional<QStringList>(dialog->labels())
                                             : std::nullopt);
        }
    });
}

QStringList LabelSelectorDialog::labels() const {
    return m_labels->stringList();
}

namespace {

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

bool LabelSelectorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Taken here rather than from returnPressed, so that Enter never reaches the dialog's
    // default button as well.
    if (watched == m_field && isEnter(*key) && !key->modifiers().testFlag(Qt::ControlModifier)) {
        onAddClicked();
        return true;
    }
    if (watched == m_list && key->matches(QKeySequence::Delete)) {
        onRemoveClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LabelSelectorDialog::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter saves from anywhere in the dialog.
    if (isEnter(*event) && event->modifiers().testFlag(Qt::ControlModifier)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LabelSelectorDialog::onAddClicked() {
    // Taken as typed: a blank is a label like any other, and repeats are allowed.
    const QString label = m_field->text();
    if (label.isEmpty()) {
        return;
    }
    // Refused, the label stays in the field to be mended.
    if (const QString problem = m_check ? m_check(label) : QString(); !problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        return;
    }
    m_problem->hide();
    const int row = m_labels->rowCount();
    m_labels->insertRows(row, 1);
    m_labels->setData(m_labels->index(row), label);
    m_list->scrollTo(m_labels->index(row));
    m_field->clear();
}

void LabelSelectorDialog::onRemoveClicked() {
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    const int row = selected.first().row();
    m_labels->removeRows(row, 1);
    // The next label takes the removed one's place, so Delete can be pressed again.
    if (const int rows = m_labels->rowCount(); rows > 0) {
        m_list->setCurrentIndex(m_labels->index(std::min(row, rows - 1)));
    }
}

void LabelSelectorDialog::updateRemoveButton() {
    m_remove->setEnabled(m_list->selectionModel()->hasSelection());
}

}  // namespace fw
