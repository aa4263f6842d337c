#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QTreeView;

namespace fw {

class BrowserListDelegate;
class BrowserListModel;
class BrowserRowWidget;
class BrowsersPubSubReplay;
class FavouritesStore;
struct DiscoveryStatus;

// One control of a row of the browser list.
struct BrowserRowAction {
    enum class Kind {
        star,  // marks the row's favourite key; F on the row
        main,  // what Enter on the row does ("Open", "Select")
        other,
    };
    Kind kind = Kind::other;
    QString text;
    // Empty: the text. Icon-like texts (the star) are named in words.
    QString accessibleName;
    QString accessibleDescription;
    QString toolTip;
    // For the star: the key is a favourite.
    bool checked = false;
    std::function<void()> run;
};

// The star of a row: filled when the row's favourite key (the browser's name, ":" and the
// profile's name if any) is among `favourites`, outlined when not; it toggles that key.
// `failed` hears why the favourites could not be stored.
BrowserRowAction favouriteAction(FavouritesStore& store, const QStringList& favourites,
                                 const Browser& browser,
                                 const std::optional<BrowserProfile>& profile,
                                 std::function<void(const QString& error)> failed);

// The row's main action, `verb` ("Open", "Select"), described as the verb and the browser and
// profile it acts on; Enter on the row runs it.
BrowserRowAction mainAction(const QString& verb, const Browser& browser,
                            const std::optional<BrowserProfile>& profile,
                            std::function<void()> run);

// The controls a screen puts on the row of a browser (no profile) or of one of its profiles.
using BrowserActionsBuilder = std::function<std::vector<BrowserRowAction>(
    const Browser& browser, const std::optional<BrowserProfile>& profile)>;

// The installed browsers with their profiles, following the browser list and the favourites.
// Rows are painted; the one row under the mouse or with the keyboard focus has a row widget
// standing over it with the row's controls as real buttons. A browser's profiles are its
// child rows: shown or hidden by expanding the row, by default as the screen asks, after that
// as the user chose for that browser name, for as long as the list lives. Until the first list
// it says "Loading"; a discovery that found nothing or failed says so.
class BrowserList : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool expandAll = false;         // profiles shown by default
        bool expandFavourites = false;  // shown by default where there are favourite profiles
        BrowserActionsBuilder actionsBuilder;
        // What Enter does on a row, for the list's tooltip ("open", "select").
        QString enterAction;
    };

    BrowserList(BrowsersPubSubReplay& browsers, FavouritesStore& favourites, Options options,
                QWidget* parent = nullptr);
    ~BrowserList() override;

    QTreeView* view() const { return m_view; }
    BrowserListModel* model() const { return m_model; }
    // The row widget standing over the hovered or current row, if any.
    BrowserRowWidget* activeRow() const;
    // The controls of a row: the screen's, and on a browser row "Profile Manager" and
    // "Profiles" after them.
    std::vector<BrowserRowAction> actionsFor(const QModelIndex& index);

    // Whether the browser's profiles are shown; flips them as "Profiles" does.
    bool profilesShown(const QString& browserName) const;
    void setProfilesShown(const QString& browserName, bool shown);

    // What stands in place of the list: "Loading", "No browsers found" or the failure; empty
    // while the list is shown.
    QString stateText() const;
    QProgressBar* busyIndicator() const { return m_busy; }
    // Under the list while a profile has containers: the add-on they need and where it is had.
    QLabel* containerNote() const { return m_containerNote; }
    static QString containerNoteText();

    // The keys of the list, as its tooltip says them.
    static QString keysHelp(const QString& mainAction);

signals:
    // A browser could not be started (its profile manager); the text says why.
    void launchFailed(const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onBrowsers(const std::vector<Browser>& browsers);
    void onStatus(const DiscoveryStatus& status);
    void updateState();
    void applyExpansion();
    // Puts the row widget over `index` (none when invalid), removing the one shown before.
    void placeRow(const QModelIndex& index);
    void runAction(const QModelIndex& index, BrowserRowAction::Kind kind);
    void rememberCurrent();
    void restoreCurrent();

    Options m_options;
    BrowsersPubSubReplay& m_browsers;
    FavouritesStore& m_favourites;
    BrowserListModel* m_model = nullptr;
    BrowserListDelegate* m_delegate = nullptr;
    QTreeView* m_view = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_containerNote = nullptr;
    bool m_listKnown = false;
    bool m_running = false;
    std::optional<QString> m_error;
    // The user's choices by browser name: its profiles shown, and its other profiles shown.
    QHash<QString, bool> m_shown;
    QHash<QString, bool> m_othersShown;
    bool m_applyingExpansion = false;
    // The current row across a rebuild: browser, profile (or none), and whether it is the row
    // of the other profiles.
    struct RowKey {
        QString browser;
        std::optional<QString> profile;
        bool otherProfiles = false;
    };
    std::optional<RowKey> m_currentKey;
    QPersistentModelIndex m_rowIndex;
    QPointer<BrowserRowWidget> m_row;
    Subscription m_browsersSubscription;
    Subscription m_statusSubscription;
    Subscription m_favouritesSubscription;
};

}  // namespace fw
