#pragma once

#include "models/link_operations.h"
#include "ui/widgets/intent_link.h"
#include "ui/widgets/link_card_widget.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QAbstractItemModel;
class QKeyEvent;
class QTreeView;
class QMenu;
class QStackedLayout;
class QVBoxLayout;

namespace fw {

class EmptyStateMessage;
class LinkCardDelegate;
class LinkListModel;
class LinkSearchBar;
class MessageBar;

// What a link page and its rows share: the list of cards over a link list model, the empty
// panel in its place when there are none, the row menu, the keys, and the per-link operations
// with their dialogs and messages. Operations name links by id, never by row: a row may have
// moved or gone by the time a dialog returns.
class UrlPageBase : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QAbstractItemModel* model = nullptr;      // the page takes it over
        LinkOperations* operations = nullptr;     // the page takes it over
        MessageBar* messageBar = nullptr;         // the window's; outlives the page
        IntentLink::OpenInBrowser openInBrowser;  // for the link's browser menu
        IntentLink::Apps apps = {};               // for the link menu's "Apps"
    };

    UrlPageBase(Parts parts, EmptyStateMessage* emptyState, QWidget* parent = nullptr);
    ~UrlPageBase() override;

    // The list of cards: a flat tree view, which measures only the rows it shows.
    QTreeView* listView() const { return m_list; }
    // The search field above a list of links (Ctrl+F, or "/" in the list); none over other
    // models.
    LinkSearchBar* searchBar() const { return m_searchBar; }
    EmptyStateMessage* emptyState() const { return m_emptyState; }
    // The card standing over the hovered or focused row, if any.
    LinkCardWidget* activeCard() const;
    // The row menu of the link `id` (shown on `row`), owned by `parent`; for the menu button,
    // the menu keys and tests.
    QMenu* buildRowMenu(std::int64_t id, const QModelIndex& row, QWidget* parent);

    // The shared operations, by link id.
    void applyRules(std::int64_t id, bool dry = false);
    void editLabels(std::int64_t id);
    void editNotes(std::int64_t id);
    void history(std::int64_t id);
    void loadCard(std::int64_t id);

protected:
    // The entries of the row menu of this page.
    virtual void fillRowMenu(QMenu& menu, std::int64_t id) = 0;
    // Enter on a row.
    virtual void activateRow(std::int64_t id) = 0;
    // Delete on a row; nothing by default.
    virtual void deleteRow(std::int64_t id);
    // Any other key on a row; true when the page took it. None by default.
    virtual bool rowKey(std::int64_t id, const QKeyEvent& key);
    // What the card of the row `index` offers beyond the shared actions; none by default.
    virtual void addCardActions(LinkCardWidget::Actions& actions, std::int64_t id,
                                const QModelIndex& index);

    LinkCardDelegate& cardDelegate() const { return *m_delegate; }
    // Adds a row below the list (and below the empty panel), the page taking it over.
    void addFooter(QWidget* footer);
    // The id of the list's current row, if any.
    std::optional<std::int64_t> currentId() const;

    LinkOperations& operations() const { return *m_operations; }
    // Says how an operation ended; done without a message says nothing.
    void report(const OperationOutcome& outcome);
    void showNotice(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addSearchBar(LinkListModel& links);
    // A key typed in the list that belongs to the search field; true when it went there.
    bool takeTyping(const QKeyEvent& key);
    std::optional<std::int64_t> idOf(const QModelIndex& index) const;
    QModelIndex rowOfId(std::int64_t id) const;
    void updateEmptyState();
    // Puts the card widget over `index` (none when invalid), removing the one shown before.
    void placeCard(const QModelIndex& index);
    void popupRowMenu(const QModelIndex& index, const QPoint& globalPos);

    QAbstractItemModel* m_model;
    LinkOperations* m_operations;
    QPointer<MessageBar> m_messageBar;
    IntentLink::OpenInBrowser m_openInBrowser;
    IntentLink::Apps m_apps;
    QTreeView* m_list = nullptr;
    LinkCardDelegate* m_delegate = nullptr;
    EmptyStateMessage* m_emptyState = nullptr;
    QWidget* m_emptyHolder = nullptr;  // the panel centred, in the stack once the list was empty
    QVBoxLayout* m_layout = nullptr;
    QStackedLayout* m_stack = nullptr;
    QPersistentModelIndex m_cardIndex;
    bool m_cardSelected = false;
    QPointer<LinkCardWidget> m_card;
    LinkSearchBar* m_searchBar = nullptr;
};

}  // namespace fw
