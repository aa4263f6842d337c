#pragma once

#include "browsers/browser.h"
#include "browsers/open_in_app.h"
#include "core/subscription.h"
#include "intents/prompt_messages.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fw {

class BrowsersPubSubReplay;
class FavouritesStore;
class MessageBar;
class Navigator;
class SelectBrowserPage;
class URLIntent;

// The small "Open Link" window that a rule raises to ask where one link goes: the link's card
// (read-only) and the link in full, one card per installed app that takes the link in its own
// address (a meeting, a song, a chat), one card per installed browser (digits 1 to 9 open the
// n-th) with a "More" button that lists the browsers' profiles on a page above the prompt,
// "Open Default" (Enter), "Snooze" (S) and "Dismiss" (D). Esc closes it and leaves the link
// pending in the main window. It opens the browser itself and reports the choice to the main
// instance, which stores it; it writes no link itself.
class OpenLinkPromptWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Starts the browser with the link; an empty text when it started, else why not.
        std::function<QString(const Browser& browser, const std::optional<BrowserProfile>& profile,
                              const QString& url)>
            open;
        // Hands the choice to the main instance; an empty text once it has it, else why not.
        std::function<QString(const PromptResult& result)> report;
        // The installed apps that take the link in their own address, and the start of one
        // (an empty text when it started, else why not); without them no app is offered.
        std::function<std::vector<AppChoice>(const QString& url)> appsForLink = {};
        std::function<QString(const AppChoice& app)> openApp = {};
    };

    static constexpr auto kTitle = "Open Link";

    OpenLinkPromptWindow(PromptStart start, BrowsersPubSubReplay& browsers,
                         FavouritesStore& favourites, Hooks hooks, QWidget* parent = nullptr);
    ~OpenLinkPromptWindow() override;

    // The profile a browser card opens: the browser's default profile, else its first; none
    // when it has none.
    static std::optional<BrowserProfile> _defaultProfile(const Browser& browser);

    // The browsers offered, in list order (never this program itself).
    const std::vector<Browser>& browsers() const { return m_browsers; }
    const QList<QPushButton*>& browserButtons() const { return m_browserButtons; }
    // One card per app that takes the link, above the browsers.
    const QList<QPushButton*>& appButtons() const { return m_appButtons; }
    // The "More" button of each browser card, in the same order.
    const QList<QPushButton*>& moreButtons() const { return m_moreButtons; }
    // The profiles page above the prompt; nullptr while the prompt shows.
    SelectBrowserPage* profilesPage() const;
    QPushButton* openDefaultButton() const { return m_openDefault; }
    QPushButton* snoozeButton() const { return m_snooze; }
    QPushButton* dismissButton() const { return m_dismiss; }
    QCheckBox* alwaysCheckBox() const { return m_always; }
    QLabel* linkLabel() const { return m_link; }
    QLabel* browsersState() const { return m_browsersState; }
    MessageBar* messageBar() const { return m_messageBar; }
    // "2 more links are waiting in Pending": the links that found no window of their own
    // while this one was open; hidden while there are none.
    QLabel* waitingLabel() const { return m_waiting; }
    void setWaitingLinks(int count);
    // True once the choice was handed over; the window then closes.
    bool reported() const { return m_reported; }

    // What the buttons and keys do.
    void openIn(int index);
    void openInApp(int index);
    // "More" on the n-th card: every browser and profile on a page above the prompt, with the
    // keyboard on that browser. Selecting there opens as a card does.
    void showProfiles(int index);
    void openDefault();
    void snooze();
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onBrowsers(const std::vector<Browser>& browsers);
    void open(const Browser& browser, const std::optional<BrowserProfile>& profile);
    void send(PromptResult result);
    // Whether a browser or app started (`error` empty); else the window says why.
    bool started(const QString& error);
    // The link as the window shows it, with the rules' browser and profile; never stored.
    URLIntent intent() const;

    PromptStart m_start;
    Hooks m_hooks;
    std::vector<Browser> m_browsers;
    std::vector<AppChoice> m_apps;
    QList<QPushButton*> m_appButtons;
    bool m_browsersKnown = false;
    bool m_reported = false;
    Subscription m_browsersSubscription;
    QLabel* m_link = nullptr;
    QLabel* m_browsersState = nullptr;
    Navigator* m_navigator = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QList<QWidget*> m_cardRows;
    QList<QPushButton*> m_browserButtons;
    QList<QPushButton*> m_moreButtons;
    QCheckBox* m_always = nullptr;
    MessageBar* m_messageBar = nullptr;
    QLabel* m_waiting = nullptr;
    QPushButton* m_openDefault = nullptr;
    QPushButton* m_snooze = nullptr;
    QPushButton* m_dismiss = nullptr;
};

}  // namespace fw
