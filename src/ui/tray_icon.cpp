#include "ui/tray_icon.h"

#include "core/console.h"
#include "intents/ask_next_link.h"
#include "ui/assets.h"
#include "ui/window_visibility.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include <cstdio>

namespace fw {

TrayIcon::TrayIcon(WindowVisibility& visibility, ShellHooks hooks, QObject* parent)
    : QObject(parent),
      m_visibility(visibility),
      m_hooks(std::move(hooks)),
      m_trayMenu(std::make_unique<QMenu>()) {
    connect(&m_visibility, &WindowVisibility::visibleChanged, this, [this]() { updateMenu(true); });
    if (m_hooks.askNextLink) {
        connect(m_hooks.askNextLink, &AskNextLink::changed, this, [this]() { showAskState(); });
    }
    connect(&m_trayAvailabilityTimer, &QTimer::timeout, this, [this]() {
        const bool available = m_trayAvailable();
        if (available != m_trayWasAvailable) {
            m_trayWasAvailable = available;
            m_visibility.setTrayAvailable(available);
        }
    });
}

TrayIcon::~TrayIcon() {
    dispose();
}

void TrayIcon::initSystemTray() {
    if (!m_icon) {
        // Made here, not with the rest: the icon asks the desktop's session bus whether a tray
        // is registered there, a wait that must not come before the window's first paint.
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The context menu comes up by itself on a right click.
                    if (reason == QSystemTrayIcon::Trigger) {
                        onTrayIconMouseDown();
                    }
                });
    }
    m_basePicture = assetPixmap(QStringLiteral("icon.ico"));
    m_shownPending = 0;
    m_icon->setIcon(QIcon(m_basePicture));
    m_trayWatchSubscription.cancel();
    try {
        if (m_hooks.watchLinks) {
            m_trayWatchSubscription = m_hooks.watchLinks(this, [this]() { _refreshTrayTooltip(); });
        }
    } catch (const std::exception& error) {
        consoleError(error);
    }
    _refreshTrayTooltip();
    updateMenu(false);
    // Shown even with no tray yet: a panel that starts after the program (a login session)
    // then gets the icon as soon as it is up.
    m_icon->show();
    // Qt has no signal for a tray that comes or goes, and a new D-Bus tray does not help an
    // icon whose kind Qt chose at start; its own answer says whether this icon can appear.
    // Asking it is one round trip to the bus or the X server.
    watchTrayAvailability(&QSystemTrayIcon::isSystemTrayAvailable, std::chrono::seconds(2));
}

void TrayIcon::dispose() {
    m_trayWatchSubscription.cancel();
    m_trayAvailabilityTimer.stop();
}

void TrayIcon::watchTrayAvailability(std::function<bool()> available,
                                     std::chrono::milliseconds interval) {
    m_trayAvailable = std::move(available);
    m_trayWasAvailable = m_trayAvailable();
    m_trayAvailabilityTimer.start(interval);
}

QString TrayIcon::formatTrayTooltipIntent(const URLIntent& intent) {
    const QString title = intent.title.value_or(QString()).trimmed();
    if (title.isEmpty()) {
        return intent.url;
    }
    return title + QStringLiteral(" \u2013 ") + intent.url;
}

void TrayIcon::_refreshTrayTooltip() {
    QStringList lines{QStringLiteral("Forkwise Selector")};
    if (m_hooks.askNextLink && m_hooks.askNextLink->state().on()) {
        lines.append(m_hooks.askNextLink->description());
    }
    try {
        const auto firstReady = [this](bool newestFirst) -> std::optional<URLIntent> {
            return m_hooks.firstReadyPending ? m_hooks.firstReadyPending(newestFirst)
                                             : std::nullopt;
        };
        const auto newest = firstReady(true);
        const auto oldest = firstReady(false);
        if (newest) {
            lines.append(QStringLiteral("Latest: ") + formatTrayTooltipIntent(*newest));
        }
        if (oldest && (!newest || oldest->id != newest->id)) {
            lines.append(QStringLiteral("Oldest: ") + formatTrayTooltipIntent(*oldest));
        }
        m_hasReady = newest.has_value();
        for (QAction* open : {m_openLatestAction, m_openOldestAction}) {
            if (open) {
                open->setEnabled(m_hasReady);
            }
        }
        const std::int64_t pending = m_hooks.pendingCount ? m_hooks.pendingCount() : 0;
        if (pending != m_shownPending && !m_basePicture.isNull()) {
            m_shownPending = pending;
            m_icon->setIcon(QIcon(badgedIcon(m_basePicture, pending)));
        }
    } catch (const std::exception& error) {
        consoleError(error);
    }
    if (m_icon) {
        m_icon->setToolTip(lines.join(QLatin1Char('\n')));
    }
}

QPixmap TrayIcon::badgedIcon(const QPixmap& icon, std::int64_t pending) {
    if (pending <= 0 || icon.isNull()) {
        return icon;
    }
    QPixmap badged = icon;
    const QString text =
        pending > 99 ? QStringLiteral("99+") : QString::number(static_cast<qlonglong>(pending));
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), icon.deviceIndependentSize());
    // The badge covers the lower right of the icon: large enough to read in a small tray.
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, static_cast<int>(area.height() * 0.42)));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal height = metrics.height();
    const qreal width = std::max(height, metrics.horizontalAdvance(text) + height / 2);
    const QRectF badge(area.right() - width, area.bottom() - height, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC6, 0x28, 0x28));
    painter.drawRoundedRect(badge, height / 2, height / 2);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    return badged;
}

QMenu* TrayIcon::menu() {
    if (!m_visibilityAction) {
        buildMenu();
    }
    if (!m_menuLabelsCurrent) {
        const auto known = m_visibility.known();
        m_visibilityAction->setText(!known   ? QStringLiteral("Show / Hide")
                                    : *known ? QStringLiteral("Hide")
                                             : QStringLiteral("Show"));
        m_menuLabelsCurrent = true;
    }
    return m_trayMenu.get();
}

void TrayIcon::buildMenu() {
    auto add = [this](const char* key, const QString& label, auto onChoice) {
        QAction* action = m_trayMenu->addAction(label, this, onChoice);
        action->setObjectName(QLatin1String(key));
        return action;
    };
    m_openLatestAction =
        add("openlatest", QStringLiteral("Open latest pending"), [this]() { openFirst(true); });
    m_openOldestAction =
        add("openoldest", QStringLiteral("Open oldest pending"), [this]() { openFirst(false); });
    for (QAction* open : {m_openLatestAction, m_openOldestAction}) {
        open->setEnabled(m_hasReady);
    }
    if (m_hooks.askNextLink) {
        m_askAction = add("asknext", QStringLiteral("Ask me next time"), [this](bool checked) {
            if (checked) {
                m_hooks.askNextLink->askNext();
            } else {
                m_hooks.askNextLink->stop();
            }
        });
        m_askAction->setCheckable(true);
        m_askAction->setChecked(m_hooks.askNextLink->state().on());
    }
    m_trayMenu->addSeparator();
    m_visibilityAction = add("visibility", QStringLiteral("Show / Hide"), [this]() {
        if (m_visibility.visible()) {
            m_visibility.hide();
        } else {
            m_visibility.show();
        }
    });
    m_trayMenu->addSeparator();
    add("quit", QStringLiteral("Quit"), [this]() {
        if (m_hooks.quit) {
            m_hooks.quit();
        }
    });
}

void TrayIcon::showAskState() {
    if (m_askAction) {
        const QSignalBlocker block(m_askAction);
        m_askAction->setChecked(m_hooks.askNextLink->state().on());
    }
    _refreshTrayTooltip();
}

void TrayIcon::updateMenu(bool reset) {
    // The entries stay the same objects (one of them may be the one being chosen right now);
    // a reset relabels them from the window's current visibility.
    if (reset) {
        m_menuLabelsCurrent = false;
    }
    if (m_icon) {
        m_icon->setContextMenu(menu());
    }
}

void TrayIcon::openFirst(bool newestFirst) {
    if (!m_hooks.openInSelectedBrowser || !m_hooks.readyPending) {
        return;
    }
    auto open = [self = QPointer<TrayIcon>(this), newestFirst]() {
        if (!self) {
            return;
        }
        try {
            for (URLIntent& intent : self->m_hooks.readyPending(newestFirst)) {
                if (self->m_hooks.openInSelectedBrowser(intent)) {
                    return;
                }
            }
        } catch (const std::exception& error) {
            consoleError(error);
        }
    };
    // Names resolve against the first discovered browser list: a choice made before it is
    // known waits for it.
    if (m_hooks.whenBrowsersKnown) {
        m_hooks.whenBrowsersKnown(open);
    } else {
        open();
    }
}

void TrayIcon::onTrayIconMouseDown() {
    // Asked of the window itself: the kept flag may lag behind a window the desktop hid. A
    // window that is shown but covered, minimised or in the background is what the click
    // is for: it comes to the front; only one already there hides.
    if (m_visibility.windowIsInFront()) {
        m_visibility.hide();
    } else {
        m_visibility.show();
    }
}

}  // namespace fw
