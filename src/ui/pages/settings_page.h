#pragma once

#include "core/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace fw {

struct LinkCleaningSettings;

class BrowsersPubSubReplay;
class MessageBar;
struct Browser;

// The "Settings" page: the spacing of notifications, the cleaning of links, the registration as the
// desktop's web browser with the default browser and whether Forkwise is among the installed ones,
// the start in the tray and the start at login. Outcomes and failures are said in the window's
// message bar.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // What the page does outside itself. The registration steps run on a worker thread: they
    // write files and wait for the desktop's tools.
    struct Actions {
        // Registers the program as a browser of the user; throws what went wrong. Returns
        // notes on what was left out that the registration works without.
        std::function<QStringList()> registerAsBrowser;
        // Opens the desktop's page for choosing the default browser; false when it has none.
        std::function<bool()> openDefaultBrowserSettings;
        // Where the desktop keeps the user's default applications, for when it has no page.
        std::function<QString()> defaultsFile;
        // The program that the login start runs.
        QString launcherPath;
        // Whether the menu entry that starts this copy is missing or broken: an installation to
        // mend, where a copy that is only not registered yet needs the button above.
        std::function<bool()> installBroken;

        // The real ones, for the running program.
        static Actions forThisProgram();
    };

    static constexpr int kDelayStepMs = 250;

    SettingsPage(BrowsersPubSubReplay& browsers, Actions actions, MessageBar* messageBar,
                 QWidget* parent = nullptr);
    ~SettingsPage() override;

    // The parts a person uses, for tests.
    QCheckBox* throttleSwitch() const { return m_throttle; }
    QSlider* delaySlider() const { return m_slider; }
    QLabel* delayText() const { return m_delayText; }
    // The value beside the slider's handle while it is dragged.
    QLabel* delayValueLabel() const { return m_sliderValue; }
    QPushButton* registerButton() const { return m_register; }
    QLabel* registerSubtitle() const { return m_registerSubtitle; }
    QCheckBox* openMinimizedSwitch() const { return m_openMinimized; }
    QCheckBox* startAtLoginSwitch() const { return m_startAtLogin; }
    QCheckBox* cleanLinksSwitch() const { return m_cleanLinks; }
    QLineEdit* extraTrackingArgumentsField() const { return m_extraArguments; }
    QCheckBox* expandShortLinksSwitch() const { return m_expandShortLinks; }
    QLineEdit* extraShortLinkHostsField() const { return m_extraShortLinkHosts; }

private:
    void buildNotificationSection(QWidget* content, QVBoxLayout* column);
    void buildLinkCleaningSection(QWidget* content, QVBoxLayout* column);
    void showLinkCleaningSettings();
    // Writes the names of a list field, separated by commas or blanks, through `store`, then
    // shows what was kept of them (`stored`).
    void writeList(QLineEdit& field, void (*store)(const QStringList&),
                   QStringList (*stored)(const LinkCleaningSettings&));
    void onBrowserList(const std::vector<Browser>& browsers);
    void updateRegisterSubtitle();
    void showNotificationSettings();
    void onSliderMoved(int value);
    void placeSliderValue();
    void onRegisterClicked();
    void onRegistrationDone(const std::optional<QString>& error, const QStringList& notes,
                            bool settingsOpened);
    void onStartAtLoginToggled(bool enabled);
    void showError(const QString& text);

    BrowsersPubSubReplay& m_browsers;
    Actions m_actions;
    QPointer<MessageBar> m_messageBar;
    std::optional<QString> m_defaultBrowserName;
    bool m_listSeen = false;
    bool m_available = false;
    bool m_installBroken = false;

    QCheckBox* m_throttle = nullptr;
    QWidget* m_delayRow = nullptr;
    QLabel* m_delayText = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_sliderValue = nullptr;
    QPushButton* m_register = nullptr;
    QLabel* m_registerSubtitle = nullptr;
    QCheckBox* m_openMinimized = nullptr;
    QCheckBox* m_startAtLogin = nullptr;
    QCheckBox* m_cleanLinks = nullptr;
    QLineEdit* m_extraArguments = nullptr;
    QCheckBox* m_expandShortLinks = nullptr;
    QLineEdit* m_extraShortLinkHosts = nullptr;
    Subscription m_browsersSubscription;
    Subscription m_notificationSubscription;
    Subscription m_linkCleaningSubscription;
};

}  // namespace fw
