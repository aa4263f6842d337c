#pragma once

#include "ui/widgets/intent_link.h"
#include "ui/widgets/link_card_delegate.h"

#include <QModelIndex>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace fw {

class CardPictures;

// The card of one row of a link list as real widgets: the page icon with its menu, the link
// that offers the browsers, selectable title and description, and the row's menu button. A
// list paints every other row (LinkCardDelegate); this stands over the row under the mouse or
// with the keyboard focus, so a list of any length holds one of it.
class LinkCardWidget : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Opens the row's link in the chosen browser; raises what went wrong.
        IntentLink::OpenInBrowser openInBrowser;
        // The apps of the link's menu; none: no "Apps" section.
        IntentLink::Apps apps;
        // Shows the row's menu below `anchor`.
        std::function<void(QWidget* anchor)> showMenu;
        // "Load Social Media Card" of the page icon.
        std::function<void()> loadCard;
        // Where the list keeps the decoded card pictures; none shows the no-photo frame.
        CardPictures* pictures = nullptr;
        // The pending list's row controls: both set, or neither (no controls).
        std::function<void()> chooseBrowser;
        std::function<void()> snooze;
        LinkCardDelegate::BrowserChoice browserChoice;
    };

    // Shows the row `index` of a link list (the roles of link_list_roles.h), in the selection's
    // colours when `selected`.
    LinkCardWidget(const QModelIndex& index, bool selected, Actions actions,
                   QWidget* parent = nullptr);

    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* pageIconButton() const { return m_pageIcon; }
    IntentLink* link() const { return m_link; }
    // Null on a card without row controls.
    QToolButton* browserButton() const { return m_browserButton; }
    QPushButton* snoozeButton() const { return m_snoozeButton; }

signals:
    // Opening the link from its browser menu failed; the text says why.
    void openFailed(const QString& error);

private:
    void addRowControls(QHBoxLayout& row, const QPalette& buttonColours);

    Actions m_actions;
    QToolButton* m_pageIcon = nullptr;
    IntentLink* m_link = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_browserButton = nullptr;
    QPushButton* m_snoozeButton = nullptr;
};

}  // namespace fw
