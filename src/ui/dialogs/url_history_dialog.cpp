/*
 * Shows one link and a table of its recorded actions. The dialog's constructor stacks the parts
 * from top to bottom and creates the received link and the opener label only when there is
 * something to show, so their pointers otherwise stay null. The table reads from a model that
 * takes over the list of actions at construction and does not change it later, which is why no
 * change signals are sent. Cell texts are made on demand: data() checks the index and role, then
 * text() picks the field for the column.
 */
#include "ui/dialogs/url_history_dialog.h"

#include "core/time_text.h"
#include "models/link_card_texts.h"
#include "ui/dialogs/dialog_seam.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace fw {

UrlHistoryModel::UrlHistoryModel(std::vector<URLIntentAction> actions, QObject* parent)
    : QAbstractTableModel(parent), m_actions(std::move(actions)) {}

int UrlHistoryModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_actions.size());
}

int UrlHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UrlHistoryModel::data(const QModelIndex& index, int role) const {
    // Guards the subscript below: an index of another model, or one outside the current rows and
    // columns, gets an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    const QString cell = text(m_actions[static_cast<std::size_t>(index.row())], index.column());
    // Browser and profile names come from outside: a tooltip shows them escaped.
    return role == Qt::ToolTipRole && !cell.isEmpty()
               ? QVariant(QStringLiteral("<p>") + cell.toHtmlEscaped() + QStringLiteral("</p>"))
               : QVariant(cell);
}

QVariant UrlHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case When:
            return QStringLiteral("When");
        case Action:
            return QStringLiteral("Action");
        case Browser:
            return QStringLiteral("Browser");
        case BrowserProfile:
            return QStringLiteral("Browser Profile");
        default:
            return {};
    }
}

QString UrlHistoryModel::text(const URLIntentAction& action, int column) const {
    switch (column) {
        case When:
            return dateTimeText(action.created);
        case Action:
            // An entry without an action gets an empty cell; the optional is read only after this
            // test.
            return action.action ? QStringLiteral("URLIntentActions.") + code(*action.action)
                                 : QString();
        case Browser:
            return action.browserName.value_or(QString());
        case BrowserProfile:
            return action.browserProfileName.value_or(QString());
        default:
            return {};
    }
}

namespace {

// Needs a length of at least 2, since the character before the cut is looked at. With length 200,
// a text of 250 units keeps 199 and gains the ellipsis; if unit 198 opens a surrogate pair, 198
// are kept and the result is 199 long.
QString elided(const QString& text, int length) {
    if (text.size() <= length) {
        return text;
    }
    qsizetype keep = length - 1;
    // Never cut a character written as two UTF-16 units in half.
    if (text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return text.left(keep) + QChar(0x2026);
}

}  // namespace

UrlHistoryDialog::UrlHistoryDialog(const URLIntent& intent, std::vector<URLIntentAction> actions,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(elided(intent.url, kTitleLength));
    resize(640, 360);

    // The full link, selectable and copyable; a field scrolls where a label would grow as wide
    // as the link.
    const auto linkField = [this](const QString& text, const QString& name) {
        auto* field = new QLineEdit(text, this);
        field->setReadOnly(true);
        field->setFrame(false);
        // A line edit puts its cursor after the text it is given, which would scroll a long link
        // to its end; position 0 shows the scheme and host first.
        field->setCursorPosition(0);
        field->setAccessibleName(name);
        return field;
    };
    m_link = linkField(intent.url, QStringLiteral("Link"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_link);
    // A received link equal to the shown one is treated like a missing one, so the same text is
    // not listed twice.
    if (intent.receivedUrl && *intent.receivedUrl != intent.url) {
        auto* caption = new QLabel(QStringLiteral("As received:"), this);
        m_receivedLink = linkField(*intent.receivedUrl, QStringLiteral("Link as received"));
        caption->setBuddy(m_receivedLink);
        column->addWidget(caption);
        column->addWidget(m_receivedLink);
    }
    if (const QString from = linkOpenerText(intent); !from.isEmpty()) {
        m_opener = new QLabel(from, this);
        // A label guesses the format by default, so an opener text that looks like markup would be
        // rendered instead of shown as written.
        m_opener->setTextFormat(Qt::PlainText);
        column->addWidget(m_opener);
    }

    m_table = new QTableView(this);
    // setModel() does not take ownership; the table as parent is what deletes the model.
    m_table->setModel(new UrlHistoryModel(std::move(actions), m_table));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the next control instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(UrlHistoryModel::When,
                                                      QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(UrlHistoryModel::Action,
                                                      QHeaderView::ResizeToContents);
    m_table->setAccessibleName(QStringLiteral("History"));

    column->addWidget(m_table, 1);
    m_close = addCloseButton(*this, *column);
}

void UrlHistoryDialog::show(QWidget* parent, const URLIntent& intent,
                            std::vector<URLIntentAction> actions) {
    openDialog(new UrlHistoryDialog(intent, std::move(actions), parent), {});
}

}  // namespace fw
