/*
 * Shows the program's settings in one scrolling column and writes each change as soon as it is
 * made. For notifications and link cleaning, values flow both ways: a control stores through
 * prefs, and a notifier's callback brings stored values back into the controls with their signals
 * blocked, so that showing a value does not store it again. Registration as a browser runs on a
 * pool thread and returns its outcome to the page through a future watcher. The list of browsers
 * feeds the text under the register button, and a successful registration asks for that list
 * again. Exceptions from storing or registering are caught here and shown as error messages.
 */
#include "ui/pages/settings_page.h"

#include "browsers/browser.h"
#include "browsers/browser_list.h"
#include "browsers/browser_registration.h"
#include "core/console.h"
#include "core/install_paths.h"
#include "core/lasting_thread_pool.h"
#include "settings/preferences.h"
#include "ui/pages/send_to_forkwise_section.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_text.h"

#include <QCheckBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace fw {

namespace {

// Registration writes files and waits for the desktop's tools, for as long as they take.
QThreadPool& registrationPool() {
    // Made on first use and kept by reference, so no destructor runs for the pool through this
    // variable at exit. A pool of its own also keeps a slow registration from occupying threads of
    // Qt's global pool.
    static QThreadPool& pool = newLastingThreadPool();
    return pool;
}

// Text in the palette's placeholder colour, indented by 24 pixels; the delay row and the list
// fields use the same left margin, so all of them line up under their switch.
QLabel* subtitle(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(24, 0, 0, 0);
    return label;
}

QCheckBox* switchControl(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

// Used both when a stored delay is shown and when the slider moves, so the two wordings cannot
// drift apart. A delay of 500 reads "Delay between notifications: 500 ms".
QString delayCaption(int ms) {
    return QStringLiteral("Delay between notifications: %1 ms").arg(ms);
}

// What one press of "Set as default browser" came to.
struct RegistrationOutcome {
    // Set when something was thrown; onRegistrationDone then shows only this and ignores the other
    // two fields.
    std::optional<QString> error;
    QStringList notes;
    // Stays false when there is no function for opening the settings as well as when that function
    // returns false.
    bool settingsOpened = false;
};

}  // namespace

// The values fill the fields by position, so their order must follow the declaration of Actions.
// The launcher path is taken once, here, while the lambdas do their work anew at each call.
SettingsPage::Actions SettingsPage::Actions::forThisProgram() {
    return {[]() { return fw::registerAsBrowser(); },
            []() { return fw::openDefaultBrowserSettings(); },
            []() { return userMimeappsListFile(); }, fw::launcherPath(),
            []() { return fw::selfEntryBroken(fw::launcherPath()); }};
}

// The order matters: each section is built in full before anything can call back into it, and the
// subscription to the browser list comes last, when the register button and its subtitle exist.
// The message bar is only pointed to, not owned.
SettingsPage::SettingsPage(BrowsersPubSubReplay& browsers, Actions actions, MessageBar* messageBar,
                           QWidget* parent)
    : QWidget(parent),
      m_browsers(browsers),
      m_actions(std::move(actions)),
      m_messageBar(messageBar) {
    setAccessibleName(QStringLiteral("Settings"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar permanently there, the width of the content does not jump when the delay row
    // appears or goes and changes the height of the page.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);

    QLabel* title = plainLabel(QStringLiteral("Settings"), content);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    title->setFont(large);
    column->addWidget(title);
    column->addWidget(
        plainLabel(QStringLiteral("Some config options are implemented using rules."), content));

    buildNotificationSection(content, column);
    buildLinkCleaningSection(content, column);

    m_register = new QPushButton(QStringLiteral("Set as default browser"), content);
    m_register->setAccessibleName(m_register->text());
    connect(m_register, &QPushButton::clicked, this, &SettingsPage::onRegisterClicked);
    // Empty for now; updateRegisterSubtitle fills it at the end of the constructor and again after
    // each browser list.
    m_registerSubtitle = subtitle(QString(), content);
    column->addWidget(m_register, 0, Qt::AlignLeft);
    column->addWidget(m_registerSubtitle);
    column->addWidget(divider(content));
    column->addWidget(
        new SendToForkwiseSection(assetPath(QStringLiteral("extension")), m_messageBar, content));
    column->addWidget(divider(content));

    m_openMinimized = switchControl(QStringLiteral("Open minimized to system tray"), content);
    // Set before the connection below, so that loading the value does not write it back.
    m_openMinimized->setChecked(prefs::loadOpenMinimizedToSystemTray());
    connect(m_openMinimized, &QCheckBox::toggled, this, [this](bool value) {
        // Caught inside the slot because Qt does not support exceptions that leave a slot through
        // the signal that called it.
        try {
            prefs::setOpenMinimizedToSystemTray(value);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        }
    });
    column->addWidget(m_openMinimized);

    m_startAtLogin = switchControl(QStringLiteral("Start Forkwise when you log in"), content);
    m_startAtLogin->setAccessibleDescription(QStringLiteral("Starts hidden in the system tray"));
    // Also set before connecting: otherwise opening the page with the switch on would call
    // setStartAtLogin.
    m_startAtLogin->setChecked(startsAtLogin());
    connect(m_startAtLogin, &QCheckBox::toggled, this, &SettingsPage::onStartAtLoginToggled);
    column->addWidget(m_startAtLogin);
    column->addWidget(subtitle(QStringLiteral("Starts hidden in the system tray."), content));
    column->addStretch(1);
    scroll->setWidget(content);

    // Gives the subtitle its "loading" text first; a list handed over by the subscription, even
    // during the call to subscribe, then replaces it.
    updateRegisterSubtitle();
    m_browsersSubscription = m_browsers.subscribe(
        this, [this](const std::vector<Browser>& list) { onBrowserList(list); });
}

SettingsPage::~SettingsPage() = default;

// Builds the switch, the delay row and the floating value label, then fills them from the notifier
// and listens for changes. Filling must come after all three exist, since showNotificationSettings
// touches the switch, the row, the slider and the caption.
void SettingsPage::buildNotificationSection(QWidget* content, QVBoxLayout* column) {
    m_throttle = switchControl(QStringLiteral("Throttle notifications"), content);
    const QString throttleSubtitle =
        QStringLiteral("Prevents bursts by spacing out notifications.");
    m_throttle->setAccessibleDescription(throttleSubtitle);
    connect(m_throttle, &QCheckBox::toggled, this, [this](bool value) {
        try {
            prefs::setNotificationDebounceEnabled(value);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        }
    });
    column->addWidget(m_throttle);
    column->addWidget(subtitle(throttleSubtitle, content));

    m_delayRow = new QWidget(content);
    auto* delayColumn = new QVBoxLayout(m_delayRow);
    delayColumn->setContentsMargins(24, 4, 0, 4);
    m_delayText = plainLabel(QString(), m_delayRow);
    m_slider = new QSlider(Qt::Horizontal, m_delayRow);
    // Done before valueChanged is connected: setRange moves a value that lies outside the new
    // range and signals it, and onSliderMoved would store that as the user's choice.
    m_slider->setRange(prefs::kMinDebounceMs, prefs::kMaxDebounceMs);
    m_slider->setSingleStep(kDelayStepMs);
    m_slider->setPageStep(kDelayStepMs * 4);
    m_slider->setTickInterval(kDelayStepMs);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setAccessibleName(QStringLiteral("Delay between notifications"));
    m_delayText->setBuddy(m_slider);
    delayColumn->addWidget(m_delayText);
    delayColumn->addWidget(m_slider);
    column->addWidget(m_delayRow);
    column->addWidget(divider(content));

    // Shown over the page, beside the handle, while the handle is held.
    m_sliderValue = new QLabel(content);
    // This label is in no layout, so placeSliderValue must size and position it by hand. Its
    // parent is the content widget, which lets it lie over neighbouring controls and scroll with
    // them.
    m_sliderValue->setTextFormat(Qt::PlainText);
    m_sliderValue->setFrameShape(QFrame::StyledPanel);
    m_sliderValue->setAutoFillBackground(true);
    m_sliderValue->setBackgroundRole(QPalette::ToolTipBase);
    m_sliderValue->setForegroundRole(QPalette::ToolTipText);
    m_sliderValue->setMargin(3);
    m_sliderValue->hide();
    connect(m_slider, &QSlider::valueChanged, this, &SettingsPage::onSliderMoved);
    // Shows the value on the press itself, before any movement; later steps reach placeSliderValue
    // through onSliderMoved.
    connect(m_slider, &QSlider::sliderPressed, this, &SettingsPage::placeSliderValue);
    connect(m_slider, &QSlider::sliderReleased, m_sliderValue, &QWidget::hide);

    showNotificationSettings();
    m_notificationSubscription = notificationSettingsNotifier().listen(
        [this](const NotificationSettings&) { showNotificationSettings(); });
}

// Builds two switches, each followed by a text field for additions to its list. The switches store
// at once, the fields only when editing is finished, through writeList. As with notifications, the
// stored values are shown once everything is built and again whenever the notifier reports a
// change.
void SettingsPage::buildLinkCleaningSection(QWidget* content, QVBoxLayout* column) {
    m_cleanLinks = switchControl(QStringLiteral("Clean links before rules run"), content);
    const QString cleanSubtitle = QStringLiteral(
        "Unwraps redirect links and removes tracking arguments from every new "
        "link; the link as received is kept with it. Rules can also do this with "
        "\"clean link\".");
    m_cleanLinks->setAccessibleDescription(cleanSubtitle);
    connect(m_cleanLinks, &QCheckBox::toggled, this, [this](bool value) {
        try {
            prefs::setCleanLinksBeforeRules(value);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        }
    });
    column->addWidget(m_cleanLinks);
    column->addWidget(subtitle(cleanSubtitle, content));

    const QString caption = QStringLiteral("More tracking arguments to remove");
    QLabel* label = subtitle(caption + u':', content);
    m_extraArguments = new QLineEdit(content);
    m_extraArguments->setAccessibleName(caption);
    m_extraArguments->setPlaceholderText(QStringLiteral("ref, campaign_*"));
    m_extraArguments->setToolTip(
        QStringLiteral("Names separated by commas or blanks; a name ending in * stands for every "
                       "name that starts with the rest."));
    label->setBuddy(m_extraArguments);
    // Emitted on Return and when the field loses focus, so half-typed names are not stored with
    // each key.
    connect(m_extraArguments, &QLineEdit::editingFinished, this, [this]() {
        // The lambda captures nothing, which lets it convert to the plain function pointer
        // writeList takes; it picks the part of the settings this field stands for.
        writeList(*m_extraArguments, &prefs::setExtraTrackingArguments,
                  [](const LinkCleaningSettings& now) { return now.extraArguments; });
    });
    auto* row = new QVBoxLayout;
    row->setContentsMargins(24, 4, 0, 4);
    row->addWidget(m_extraArguments);
    column->addWidget(label);
    column->addLayout(row);

    m_expandShortLinks = switchControl(QStringLiteral("Expand short links"), content);
    const QString expandSubtitle = QStringLiteral(
        "Follows every new link of a link shortener (bit.ly, t.co and the like) to where it "
        "leads, asking its host without cookies, before the rules see it; the link as received "
        "is kept with it. Rules can also do this with \"expand short link\".");
    m_expandShortLinks->setAccessibleDescription(expandSubtitle);
    connect(m_expandShortLinks, &QCheckBox::toggled, this, [this](bool value) {
        try {
            prefs::setExpandShortLinks(value);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        }
    });
    column->addWidget(m_expandShortLinks);
    column->addWidget(subtitle(expandSubtitle, content));

    const QString hostsCaption = QStringLiteral("More short-link hosts");
    QLabel* hostsLabel = subtitle(hostsCaption + u':', content);
    m_extraShortLinkHosts = new QLineEdit(content);
    m_extraShortLinkHosts->setAccessibleName(hostsCaption);
    m_extraShortLinkHosts->setPlaceholderText(QStringLiteral("go.example.com, l.example.org"));
    m_extraShortLinkHosts->setToolTip(QStringLiteral("Host names separated by commas or blanks."));
    hostsLabel->setBuddy(m_extraShortLinkHosts);
    connect(m_extraShortLinkHosts, &QLineEdit::editingFinished, this, [this]() {
        // Same path as the tracking arguments, with the other setter and the other list.
        writeList(*m_extraShortLinkHosts, &prefs::setExtraShortLinkHosts,
                  [](const LinkCleaningSettings& now) { return now.extraShortLinkHosts; });
    });
    auto* hostsRow = new QVBoxLayout;
    hostsRow->setContentsMargins(24, 4, 0, 4);
    hostsRow->addWidget(m_extraShortLinkHosts);
    column->addWidget(hostsLabel);
    column->addLayout(hostsRow);
    column->addWidget(divider(content));

    showLinkCleaningSettings();
    m_linkCleaningSubscription = linkCleaningNotifier().listen(
        [this](const LinkCleaningSettings&) { showLinkCleaningSettings(); });
}

// Copies the notifier's value into both switches and both fields. Runs once while the page is
// built and then at each change, including those this page caused itself.
void SettingsPage::showLinkCleaningSettings() {
    const LinkCleaningSettings settings = linkCleaningNotifier().value();
    for (const auto& [box, on] : {std::pair{m_cleanLinks, settings.beforeRules},
                                  std::pair{m_expandShortLinks, settings.expandShortLinks}}) {
        // Without the blocker, setChecked would emit toggled and the slot would store the value
        // that was just read.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    // Not while the user types: the list they are writing wins.
    for (const auto& [field, list] :
         {std::pair{m_extraArguments, settings.extraArguments},
          std::pair{m_extraShortLinkHosts, settings.extraShortLinkHosts}}) {
        if (!field->hasFocus()) {
            field->setText(list.join(QStringLiteral(", ")));
        }
    }
}

// Splits the field's text into names, stores them if they differ from the stored list, and then
// shows the list as stored. `store` writes the list and `stored` picks the same list out of the
// current settings; the two must belong together, or the comparison and the text shown would be
// about another list.
void SettingsPage::writeList(QLineEdit& field, void (*store)(const QStringList&),
                             QStringList (*stored)(const LinkCleaningSettings&)) {
    // A run of commas and blanks counts as one separator, and empty parts are dropped: "ref,
    // campaign_*," gives the two names "ref" and "campaign_*", and a field with only blanks gives
    // an empty list.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList names = field.text().split(separators, Qt::SkipEmptyParts);
    // Return followed by leaving the field signals twice; the second time the names match and
    // nothing is written. The text then stays as typed, extra separators included.
    if (names == stored(linkCleaningNotifier().value())) {
        return;
    }
    try {
        store(names);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
    // Needed because showLinkCleaningSettings passes over a field that has the focus, as it does
    // after Return. When storing failed, this puts the list still in force back into the field.
    field.setText(stored(linkCleaningNotifier().value()).join(u", "));
}

// Brings the switch, the delay row and the slider in line with the stored settings, at the start
// and after each change.
void SettingsPage::showNotificationSettings() {
    const NotificationSettings settings = notificationSettingsNotifier().value();
    {
        // The inner scope ends the blocking right after setChecked; toggled must work again for
        // the user's next click.
        const QSignalBlocker block(m_throttle);
        m_throttle->setChecked(settings.debounceEnabled);
    }
    // Hides the caption together with the slider while throttling is off; the slider keeps its
    // value.
    m_delayRow->setVisible(settings.debounceEnabled);
    // Not under the user's hand: a change being made wins over the one it caused.
    if (m_slider->isSliderDown()) {
        return;
    }
    const int ms = static_cast<int>(settings.debounceDelay.count());
    // Blocks valueChanged until the end of the function, so onSliderMoved does not store the delay
    // again. It does not set the caption either, which is why that is done by hand below.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(std::clamp(ms, prefs::kMinDebounceMs, prefs::kMaxDebounceMs));
    m_delayText->setText(delayCaption(ms));
}

// Runs for each change of the slider's value by keys, wheel or dragging. A value between steps is
// first moved to the nearest step; only a value on a step is shown and stored.
void SettingsPage::onSliderMoved(int value) {
    // Integer division rounds to the nearest step, halves upwards. If the step were 100, 149 would
    // give (149 + 50) / 100 * 100 = 100 and 150 would give 200. A multiple of the step maps to
    // itself, which ends the recursion below.
    const int snapped = (value + kDelayStepMs / 2) / kDelayStepMs * kDelayStepMs;
    if (snapped != value) {
        m_slider->setValue(snapped);  // comes back here with the step
        return;
    }
    m_delayText->setText(delayCaption(value));
    m_slider->setAccessibleDescription(QStringLiteral("%1 ms").arg(value));
    placeSliderValue();
    // Every step is written, by the keys and while dragging: the spacing of notifications
    // follows the handle.
    try {
        prefs::setNotificationDebounceDelay(std::chrono::milliseconds(value));
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
}

// Puts the value label just above the slider's handle. onSliderMoved calls this for keys too, when
// the handle is not held, so the label is hidden in that case instead of shown.
void SettingsPage::placeSliderValue() {
    if (!m_slider->isSliderDown()) {
        m_sliderValue->hide();
        return;
    }
    m_sliderValue->setText(QStringLiteral("%1 ms").arg(m_slider->value()));
    // The size must follow the new text before the position is worked out, since both coordinates
    // below depend on it.
    m_sliderValue->adjustSize();
    // QSlider does not expose the handle's rectangle, so the style is asked for it with an option
    // describing the slider's present state. The answer is in the slider's own coordinates and has
    // to be mapped to the label's parent.
    QStyleOptionSlider option;
    option.initFrom(m_slider);
    option.orientation = m_slider->orientation();
    option.minimum = m_slider->minimum();
    option.maximum = m_slider->maximum();
    option.sliderPosition = m_slider->sliderPosition();
    option.sliderValue = m_slider->value();
    option.tickPosition = m_slider->tickPosition();
    const QRect handle = m_slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, m_slider);
    const QWidget* over = m_sliderValue->parentWidget();
    const QPoint centre = m_slider->mapTo(over, handle.center());
    // Centres the label on the handle but keeps it inside the content. With a width of 400 and a
    // label of 60, a handle at 20 gives -10, raised to 0, and one at 390 gives 360, lowered to
    // 340. The inner max keeps the upper bound from going below 0, as std::clamp needs bounds in
    // order.
    m_sliderValue->move(
        std::clamp(centre.x() - m_sliderValue->width() / 2, 0,
                   std::max(0, over->width() - m_sliderValue->width())),
        std::max(0, m_slider->mapTo(over, handle.topLeft()).y() - m_sliderValue->height() - 2));
    m_sliderValue->show();
    m_sliderValue->raise();
}

// Takes from each new list the name of the default browser and whether this program is in it, then
// rewrites the subtitle.
void SettingsPage::onBrowserList(const std::vector<Browser>& browsers) {
    m_listSeen = true;
    // Reset for each list, so an entry that has gone since the last one no longer counts as
    // available.
    m_available = false;
    for (const Browser& browser : browsers) {
        // defaultFor may hold nothing, so it is tested before use. The entry that counts is the
        // one that is default for https; should several claim it, the last in the list wins.
        if (browser.defaultFor && browser.defaultFor->contains(QStringLiteral("https"))) {
            m_defaultBrowserName = browser.name;
        }
        if (browser.isSelf) {
            m_available = true;
        }
    }
    // The check runs only when this program's entry is absent from the list, and an action that
    // was not supplied counts as not broken.
    m_installBroken = !m_available && m_actions.installBroken && m_actions.installBroken();
    updateRegisterSubtitle();
}

// Composes the text from what onBrowserList has recorded. Without a name it says "loading" before
// the first list and "unknown" after one that named no default.
void SettingsPage::updateRegisterSubtitle() {
    const QString name = m_defaultBrowserName.value_or(m_listSeen ? QStringLiteral("unknown")
                                                                  : QStringLiteral("loading"));
    // Until the first list arrives nothing is known, and the warning stays until it is.
    QString availability;
    // Being listed comes first and overrides the rest. An absent entry gives the warning if the
    // installation is broken, and otherwise the plain advice to press the button.
    if (m_available) {
        availability = QStringLiteral("Forkwise is an available option");
    } else if (m_installBroken || !m_listSeen) {
        availability = QStringLiteral(
            "Warning this might not work as Forkwise is not an available option, consider "
            "reinstalling");
    } else {
        availability = QStringLiteral(
            "Forkwise is not registered as a browser yet: press Set as default browser");
    }
    const QString text = QStringLiteral("Default browser is: ") + name + QStringLiteral(". ") +
                         availability +
                         QStringLiteral(". Press Refresh in 'Open Browser' once done");
    m_registerSubtitle->setText(text);
    // The same text goes to the button, so a screen reader announces the state along with it.
    m_register->setAccessibleDescription(text);
}

// Runs the registration on its pool and returns at once, leaving the window responsive. The
// watcher brings the outcome back to the page's thread, where onRegistrationDone enables the
// button again.
void SettingsPage::onRegisterClicked() {
    // At once: a second press must not start a second registration.
    m_register->setEnabled(false);
    // The page owns the watcher: if the page is destroyed first, the watcher goes with it and no
    // outcome is delivered to a page that is gone.
    auto* watcher = new QFutureWatcher<RegistrationOutcome>(this);
    connect(watcher, &QFutureWatcher<RegistrationOutcome>::finished, this, [this, watcher]() {
        const RegistrationOutcome outcome = watcher->result();
        // Deferred, because this code runs inside a signal of the watcher itself.
        watcher->deleteLater();
        onRegistrationDone(outcome.error, outcome.notes, outcome.settingsOpened);
    });
    // Set after finished is connected, so that even a registration that ends at once is noticed.
    // The worker gets copies of the two functions and does not touch the page, which may be gone
    // before it ends.
    watcher->setFuture(QtConcurrent::run(
        &registrationPool(), [registration = m_actions.registerAsBrowser,
                              openSettings = m_actions.openDefaultBrowserSettings]() {
            RegistrationOutcome outcome;
            try {
                // The settings are opened only after registration has returned; if it throws, they
                // are not opened at all.
                outcome.notes = registration();
                outcome.settingsOpened = openSettings && openSettings();
            } catch (const std::exception& error) {
                // Failures travel as text in the outcome rather than as exceptions, so reading the
                // watcher's result does not rethrow them.
                outcome.error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome.error = QStringLiteral("unknown error");
            }
            return outcome;
        }));
}

// Reports the outcome on the page's thread. After an error the function stops early: no notes are
// shown and the browser list is not asked for again.
void SettingsPage::onRegistrationDone(const std::optional<QString>& error, const QStringList& notes,
                                      bool settingsOpened) {
    m_register->setEnabled(true);
    if (error) {
        showError(QStringLiteral("Forkwise could not be registered as a browser: ") + *error);
        return;
    }
    QString text = QStringLiteral("Forkwise is registered as a browser");
    if (!settingsOpened) {
        // Registration made Forkwise the default already; say where that choice is kept.
        const QString file = m_actions.defaultsFile ? m_actions.defaultsFile() : QString();
        text += QStringLiteral(
                    ". This desktop has no settings page for the default browser to "
                    "open: the default is kept in ") +
                file + QStringLiteral(" (or in your desktop's own settings)");
    }
    for (const QString& note : notes) {
        text += QStringLiteral(". Note: ") + note;
    }
    if (m_messageBar) {
        m_messageBar->showMessage({text});
    }
    // The new entry shows up in the subtitle only through a new list, which arrives at
    // onBrowserList.
    m_browsers.refresh();
}

// Applies the switch at once, using the launcher path from the actions as the program to start.
void SettingsPage::onStartAtLoginToggled(bool enabled) {
    try {
        setStartAtLogin(enabled, m_actions.launcherPath);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
        // The switch has already moved, so it is set back to what startsAtLogin reports. The
        // blocker keeps that from calling this slot again and repeating the failed attempt.
        const QSignalBlocker block(m_startAtLogin);
        m_startAtLogin->setChecked(startsAtLogin());
    }
}

// Failures caught on this page end here; those of the registration thread arrive by way of
// onRegistrationDone.
void SettingsPage::showError(const QString& text) {
    showErrorOn(m_messageBar, text);
}

}  // namespace fw
