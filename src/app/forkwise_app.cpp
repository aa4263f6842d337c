#include "app/forkwise_app.h"

#include "app/desktop_color_scheme.h"
#include "app/forkwise_controller.h"
#include "app/prompt_windows.h"
#include "app/shell_wiring.h"
#include "app/single_instance.h"
#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "core/console.h"
#include "intents/ask_next_link.h"
#include "rules/engine.h"
#include "settings/preferences.h"
#include "store/database.h"
#include "ui/main_view.h"
#include "ui/main_window.h"
#include "ui/navigator.h"
#include "ui/pages/select_browser_page.h"
#include "ui/pages/snooze_url_page.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/tray_icon.h"
#include "ui/widgets/message_bar.h"
#include "ui/window_visibility.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <utility>

namespace fw {

namespace {
constexpr const char* kDamageText = "The store is damaged";
}  // namespace

ForkwiseApp::ForkwiseApp(Services services, AppHooks hooks, Options options)
    : m_services(services),
      m_hooks(std::move(hooks)),
      m_options(std::move(options)),
      m_controller(std::make_unique<ForkwiseController>(services)) {
    // Before the tray and the main view take their copies of the hooks.
    wireStoreHooks(m_hooks.ui, m_services.store);
    m_hooks.ui.askNextLink = &m_controller->askNextLink();
    if (m_hooks.ui.quit) {
        // "Quit" ends the process at once; the Open Link windows it started end first.
        m_hooks.ui.quit = [this, quit = std::move(m_hooks.ui.quit)]() {
            closePromptWindows();
            quit();
        };
    }
    if (m_hooks.browsers) {
        m_controller->setBrowserCache(m_hooks.browsers);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    applyTheme(darkModeNotifier().value());

    // Asking the desktop whether it has a tray opens the session bus connection (where none
    // runs, a bus launcher is tried first): it waits for the tray icon, after the first paint.
    // Until then the window may assume a tray, as nothing can close it before it is painted.
    m_window = std::make_unique<MainWindow>(m_options.trayAvailable.value_or(true));
    m_window->setQuit(m_hooks.ui.quit);
    // The main view is built when the window is first shown: a start hidden in the tray
    // lays out no text and loads no fonts.
    // The main view's title bar goes above the navigator, so that the screens opened over
    // the view ("Select a browser", "Snooze until") keep it: the window stays movable and
    // closable with the mouse.
    auto* frame = new QWidget(m_window.get());
    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    m_navigator = new Navigator(
        [this, frameColumn]() {
            m_mainView = new MainView(m_hooks.ui);
            frameColumn->insertWidget(0, m_mainView->titleBar());
            showStoreDamage();
            return m_mainView;
        },
        frame);
    frameColumn->addWidget(m_navigator, 1);
    m_window->setCentralWidget(frame);
    m_window->setBeforeFirstShow([this]() { m_navigator->home(); });
    registerSelectBrowserRoute(*m_navigator, BrowsersPubSubReplay::instance(),
                               FavouritesStore::instance());
    m_navigator->registerRoute(QLatin1String(kSnoozeUrlRoute), snoozeUrlRoute());

    m_visibility = std::make_unique<WindowVisibility>(*m_window);
    m_tray = std::make_unique<TrayIcon>(*m_visibility, m_hooks.ui);
    // The look follows the dark-mode preference, live, for as long as the frame exists.
    m_themeSubscription = darkModeNotifier().listen([](const bool& dark) { applyTheme(dark); });
    connect(m_controller.get(), &ForkwiseController::showWindowRequested, this,
            [this](bool takeFocus) {
                try {
                    show(!takeFocus);
                } catch (const std::exception& error) {
                    consoleError(error);
                }
            });

    PromptWindows::Options promptOptions;
    promptOptions.program =
        m_options.promptProgram.value_or(QCoreApplication::applicationFilePath());
    const QString platform = QGuiApplication::platformName();
    promptOptions.enabled = m_options.promptWindows.value_or(
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"));
    m_prompts = std::make_unique<PromptWindows>(m_services.store, promptOptions);
    m_prompts->setAskSnoozeTime([this](auto done) {
        const bool pushed = m_navigator->pushNamed(
            QLatin1String(kSnoozeUrlRoute), SnoozeUrlPageArguments{},
            [done](const std::any& result) {
                const auto* choice = std::any_cast<SnoozeTime>(&result);
                done(choice ? std::optional<SnoozeTime>(*choice) : std::nullopt);
            });
        if (!pushed) {
            done(std::nullopt);
        }
    });
    connect(m_prompts.get(), &PromptWindows::showWindowRequested, this, [this](bool takeFocus) {
        try {
            show(!takeFocus);
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
    m_controller->setPromptOpener(
        [prompts = m_prompts.get()](const URLIntent& intent) { return prompts->open(intent); });
    // The other way out: the event loop ends (a logout's SIGTERM).
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ForkwiseApp::closePromptWindows);

    // Until the window has its message bar, a store that cannot be used is said in the status
    // line, for as long as it lasts.
    m_storeProblemSubscription = m_services.store.problem().listen(
        [this](const std::optional<QString>& problem) { showStoreProblem(problem); });
    m_storeDamageSubscription =
        m_services.store.damage().listen([this](const std::optional<QString>& damage) {
            if (damage) {
                m_services.store.problem().setValue(QStringLiteral("the store is damaged: ") +
                                                    *damage);
            }
            showStoreDamage();
        });
    m_storeRetryTimer.setInterval(m_options.storeRetry.value_or(std::chrono::seconds(10)));
    connect(&m_storeRetryTimer, &QTimer::timeout, this, [this]() {
        try {
            m_services.store.database();
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
}

void ForkwiseApp::showStoreProblem(const std::optional<QString>& problem) {
    auto* label = m_window->findChild<QLabel*>(QStringLiteral("storeProblem"));
    if (!problem) {
        if (label) {
            m_window->statusBar()->removeWidget(label);
            label->deleteLater();
        }
        return;
    }
    if (!label) {
        label = new QLabel(m_window.get());
        label->setObjectName(QStringLiteral("storeProblem"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_window->statusBar()->addWidget(label, 1);
    }
    const QString text = QStringLiteral("Links cannot be stored: ") + *problem;
    label->setText(text);
    label->setAccessibleName(text);
}

void ForkwiseApp::showStoreDamage() {
    const std::optional<QString>& damage = m_services.store.damage().value();
    if (!m_mainView) {
        return;
    }
    MessageBar* bar = m_mainView->messageBar();
    if (!damage) {
        // The file was replaced: what the bar says about it no longer holds.
        if (bar->text().startsWith(QLatin1String(kDamageText))) {
            bar->dismiss();
        }
        return;
    }
    bar->showMessage(
        {QLatin1String(kDamageText) +
             QStringLiteral(" (%1). New links are not stored until it is restored from a backup: "
                            "forkwisectl store restore FILE")
                 .arg(*damage),
         true});
}

void ForkwiseApp::onStoreOpened() {
    if (m_storeReady) {
        return;
    }
    m_storeReady = true;
    m_storeRetryTimer.stop();
    try {
        if (m_hooks.migrateRules) {
            m_hooks.migrateRules(m_services.store.database());
        }
    } catch (const std::exception& error) {
        consoleError(error);
    }
    m_controller->drainIntake();
}

MainView& ForkwiseApp::mainView() {
    m_navigator->home();
    return *m_mainView;
}

ForkwiseApp::~ForkwiseApp() {
    dispose();
    // The tray and the visibility keeper refer to the window: they go first.
    m_tray.reset();
    m_visibility.reset();
    m_window.reset();
}

void ForkwiseApp::initState(SingleInstanceServer* server) {
    // 1. Messages from the other windows (the open-link prompt).
    if (server) {
        server->setWindowMessageHandler([this](const QJsonObject& message) -> instance::Reply {
            QString ignored = QStringLiteral("not a message Forkwise knows");
            try {
                if (message.value(u"method").toString() == u"promptResult") {
                    ignored = m_prompts->onWindowMessage(message);
                } else if (const auto ask = parseAskRequest(message, nullptr)) {
                    applyAskRequest(m_controller->askNextLink(), *ask);
                    ignored.clear();
                }
                if (m_hooks.onWindowMessage) {
                    m_hooks.onWindowMessage(message);
                }
            } catch (const std::exception& error) {
                consoleError(error);
                ignored = QString::fromUtf8(error.what());
            }
            // The window closes as if its choice was taken only when it was.
            if (ignored.isEmpty()) {
                return {true, {}, {}};
            }
            return {false, ignored.toStdString(), {}};
        });
    }
    // Before the first link: whether new links are cleaned before their rules run.
    m_linkCleaningSubscription =
        linkCleaningNotifier().listen([this](const LinkCleaningSettings& settings) {
            m_services.engine.setLinkCleaning(LinkCleaner(settings.extraArguments),
                                              settings.beforeRules);
            m_controller->setShortLinks(ShortLinkExpander(settings.extraShortLinkHosts),
                                        settings.expandShortLinks);
        });
    prefs::loadLinkCleaningSettings();
    // 2. Links queued during start-up are handed over here.
    m_controller->autoAddUrlIntents();
    m_controller->autoRuleResultsHandler();
    m_controller->notificationEventHandler();
    // 3. The first tick comes a minute after start.
    m_controller->startTick(std::chrono::minutes(1));
    // 4. The store, then the rule migration on it. A store that cannot be opened is tried
    // again every few seconds (and by every new link) until it opens.
    m_storeOpenedSubscription = m_services.store.opened().listen([this](const bool& opened) {
        if (opened) {
            // Not from inside the call that opened it.
            QMetaObject::invokeMethod(this, &ForkwiseApp::onStoreOpened, Qt::QueuedConnection);
        }
    });
    try {
        m_services.store.database();
        onStoreOpened();
    } catch (const std::exception& error) {
        consoleError(error);
        m_storeRetryTimer.start();
    }
    // 5. Closing the window hides it from now on; its show and hide events are watched by
    // m_visibility since construction.
    m_window->setCloseIntercepted(true);
    // 6. A window on its way to the screen is what the user waits for: the tray icon, and
    // the work that waits for the end of the start, follow its first paint. A window that
    // stays hidden has only the tray, at once.
    const bool showWindow =
        !prefs::loadOpenMinimizedToSystemTray() && !m_options.startHidden.value_or(false);
    if (showWindow) {
        m_window->runAfterFirstPaint([this]() { finishStartUp(); }, std::chrono::seconds(1));
    } else {
        finishStartUp();
    }
    // 7.
    prefs::loadDarkMode();
    prefs::loadNotificationSettings();
    // 8. Without a tray a hidden window could not be reached again: it starts minimised.
    if (showWindow) {
        show();
    } else if (!m_window->hidesOnClose()) {
        m_window->minimiseForLackOfTray();
    }
}

void ForkwiseApp::onLaterStart(bool withArguments) {
    const bool startedByHand =
        !m_options.startHidden.value_or(false) && !m_options.startedWithLinks.value_or(false);
    if (!withArguments || startedByHand) {
        show();
    }
}

void ForkwiseApp::afterStartUp(std::function<void()> work) {
    if (m_startedUp) {
        work();
        return;
    }
    m_afterStartUp.push_back(std::move(work));
}

void ForkwiseApp::finishStartUp() {
    initSystemTray();
    // On the session bus, which the tray has just opened.
    if (!m_desktopScheme) {
        m_desktopScheme = std::make_unique<DesktopColorScheme>(QDBusConnection::sessionBus());
        followDesktopColorScheme(*m_desktopScheme);
    }
    m_startedUp = true;
    for (const auto& work : std::exchange(m_afterStartUp, {})) {
        try {
            work();
        } catch (const std::exception& error) {
            consoleError(error);
        }
    }
}

void ForkwiseApp::initSystemTray() {
    if (m_disposed) {
        return;
    }
    m_tray->initSystemTray();
    if (!m_options.trayAvailable) {
        m_visibility->setTrayAvailable(m_tray->trayAvailable());
    }
}

void ForkwiseApp::dispose() {
    m_disposed = true;
    m_controller->dispose();
    m_tray->dispose();
    closePromptWindows();
}

void ForkwiseApp::closePromptWindows() {
    try {
        m_prompts->closeAll();
    } catch (const std::exception& error) {
        consoleError(error);
    }
}

void ForkwiseApp::show(bool inactive) {
    m_visibility->show(inactive);
}

void ForkwiseApp::hide() {
    m_visibility->hide();
}

}  // namespace fw
