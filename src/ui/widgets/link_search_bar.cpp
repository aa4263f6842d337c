#include "ui/widgets/link_search_bar.h"

#include "models/link_list_model.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace fw {

LinkSearchBar::LinkSearchBar(LinkListModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QString::fromLatin1(kPlaceholder));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_count);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button shows only beside a text, and making it loads the style's icon:
        // made with the first text rather than with every list's first paint.
        if (!text.isEmpty() && !m_field->isClearButtonEnabled()) {
            m_field->setClearButtonEnabled(true);
        }
        m_model.setSearch(text);
        updateCount();
    });
    connect(&m_model, &LinkListModel::refreshed, this, &LinkSearchBar::updateCount);
}

void LinkSearchBar::focusField() {
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void LinkSearchBar::typeInto(const QKeyEvent& key) {
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->deselect();
    m_field->end(false);
    m_field->insert(key.text());
}

bool LinkSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // An empty field lets Esc through, to whatever it does beyond the page.
        if (key->matches(QKeySequence::Cancel) && !m_field->text().isEmpty()) {
            m_field->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
            emit leaveDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LinkSearchBar::updateCount() {
    // While only the first screen of the matches is read, their number is not known yet.
    if (!m_model.isSearching() || m_model.holdsFirstRowsOnly()) {
        m_count->hide();
        m_count->clear();
        return;
    }
    const QLocale locale;
    m_count->setText(QStringLiteral("%1 of %2")
                         .arg(locale.toString(static_cast<qint64>(m_model.rowCount())),
                              locale.toString(static_cast<qint64>(m_model.totalCount()))));
    m_count->setAccessibleName(m_count->text());
    m_count->show();
}

}  // namespace fw
