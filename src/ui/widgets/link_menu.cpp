/*
 * Fills a QMenu with entries for browsers, their profiles and apps. Both public fill functions
 * first install a shared style on the menu and then append, without clearing it, so their sections
 * can be combined in one menu. Headings and sub-menu entries are ordinary menu items sized by that
 * style, while choosable entries are QWidgetActions holding a LinkMenuRow, which handles its own
 * highlight and click. A click closes the menus and triggers the action, which calls the caller's
 * callback with copies of the browser, profile or app, so the menu does not depend on the caller's
 * lists.
 */
#include "ui/widgets/link_menu.h"

#include "browsers/favourites_store.h"
#include "intents/image_cache.h"
#include "ui/widgets/image_painter.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QUrl>
#include <QWidgetAction>

namespace fw {

namespace {

// Profile names longer than this are cut with an ellipsis.
constexpr int kProfileNameWidth = 160;

// Entries 48 high, with 12-pixel icons, also for the headings and the sub-menu entries that
// the style draws itself.
class LinkMenuStyle : public QProxyStyle {
public:
    // Only raises the height: an item of 22 becomes 48, one of 60 stays 60. Separators keep the
    // height the base style gives them.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator) {
                result.setHeight(std::max(result.height(), kLinkMenuEntryHeight));
            }
        }
        return result;
    }
    // QMenu takes the size of its item icons from PM_SmallIconSize, so this reaches the sub-menu
    // entries, which are not LinkMenuRows.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            return kLinkMenuIconSize;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A person outline, for profiles without a picture.
QPixmap personOutline(const QPalette& palette) {
    const int side = kLinkMenuIconSize;
    QPixmap pixmap(side, side);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Text), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The head is placed for a side of 12: it spans 3.5 to 8.5, centred on 6. The shoulders below
    // follow `side`, so another icon size needs new numbers here.
    painter.drawEllipse(QRectF(3.5, 0.5, 5.0, 5.0));
    QPainterPath shoulders;
    shoulders.moveTo(0.5, side - 0.5);
    // Both control points lie at 6.5, but the curve rises only to 7.75 at a side of 12, which
    // leaves a gap below the head's edge at 5.5.
    shoulders.cubicTo(0.5, 6.5, side - 0.5, 6.5, side - 0.5, side - 0.5);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);
    return pixmap;
}

// Keeps the proportions, so a picture of 48 by 24 becomes 12 by 6. Callers test for a null picture
// first.
QPixmap fitIcon(const QPixmap& picture) {
    return picture.scaled(kLinkMenuIconSize, kLinkMenuIconSize, Qt::KeepAspectRatio,
                          Qt::SmoothTransformation);
}

QLabel* iconLabel(const QPixmap& pixmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The fixed size keeps the texts beside the icon in place when a picture later replaces the
    // outline.
    label->setFixedSize(kLinkMenuIconSize, kLinkMenuIconSize);
    label->setPixmap(pixmap);
    return label;
}

// The profile's picture: the person outline at once, replaced by the picture once it is here.
QLabel* profilePicture(const BrowserProfile& profile, QWidget* parent) {
    // The outline also remains as the final picture when the profile has no avatar, or when it
    // cannot be fetched or read.
    QLabel* label = iconLabel(personOutline(parent->palette()), parent);
    if (!profile.avatarUrl || profile.avatarUrl->isEmpty()) {
        return label;
    }
    const QUrl url(*profile.avatarUrl);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        // The result may come after the menu and its labels are gone; the QPointer is then null
        // and the picture is dropped.
        QPointer<QLabel> target = label;
        ImageCache::get(*profile.avatarUrl, label, [target](const ImageCache::Result& result) {
            const QPixmap picture(result.path);
            if (target && result.error.isEmpty() && !picture.isNull()) {
                target->setPixmap(fitIcon(picture));
            }
        });
        return label;
    }
    const QString file = url.isLocalFile() ? url.toLocalFile() : *profile.avatarUrl;
    const QPixmap picture(file);
    if (!picture.isNull()) {
        label->setPixmap(fitIcon(picture));
    }
    return label;
}

// One entry drawn by us: the menu's own item has room for only one icon, and a profile entry
// shows two (the browser's and the profile's picture).
class LinkMenuRow : public QWidget {
public:
    // The layout made here must remain a QHBoxLayout, because addIcon, addText and finish cast to
    // it without a check.
    LinkMenuRow(QAction* action, QWidget* parent) : QWidget(parent), m_action(action) {
        setMinimumHeight(kLinkMenuEntryHeight);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt send the HoverEnter and HoverLeave events that event() relies on.
        setAttribute(Qt::WA_Hover);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 16, 0);
        layout->setSpacing(6);
    }

    void addIcon(QLabel* label) { static_cast<QHBoxLayout*>(layout())->addWidget(label); }
    void addText(const QString& text, const QString& full = {}) {
        auto* label = new QLabel(text, this);
        // The full text becomes a tooltip only when the shown one was shortened.
        if (!full.isEmpty() && full != text) {
            label->setToolTip(full);
        }
        static_cast<QHBoxLayout*>(layout())->addWidget(label);
    }
    // Called once after the last icon or text: the stretch takes the spare width and keeps the
    // content on the left.
    void finish() { static_cast<QHBoxLayout*>(layout())->addStretch(1); }

    QSize sizeHint() const override {
        return QWidget::sizeHint().expandedTo(QSize(0, kLinkMenuEntryHeight));
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::HoverEnter:
                // The keyboard carries on from the entry under the mouse.
                setFocus(Qt::MouseFocusReason);
                // Needed for a row that already has the focus: setFocus then sends no FocusIn that
                // would update the highlight.
                [[fallthrough]];
            case QEvent::HoverLeave:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                updateHighlight();
                break;
            default:
                break;
        }
        return QWidget::event(event);
    }

    // Paints only the background; the icons and texts are child labels drawn on top of it.
    void paintEvent(QPaintEvent*) override {
        if (highlighted()) {
            QPainter painter(this);
            painter.fillRect(rect(), palette().brush(QPalette::Highlight));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, so a press can still be called off by moving out of the row before
        // letting go.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        // Close the whole chain of menus first, as choosing a menu's own entry would.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            // A sub-menu made by addMenu has the outer menu as its parent widget, so walking up
            // the parents reaches both.
            if (auto* menu = qobject_cast<QMenu*>(up)) {
                menu->close();
            }
        }
        if (m_action) {
            // The release is used up by this row, so the row has to trigger its action itself.
            m_action->trigger();
        }
    }

private:
    // The focus stays when the mouse leaves, so the last row pointed at remains highlighted until
    // the focus moves on.
    bool highlighted() const { return underMouse() || hasFocus(); }

    void updateHighlight() {
        const QPalette::ColorRole role =
            highlighted() ? QPalette::HighlightedText : QPalette::WindowText;
        // The labels draw their own text, so each needs the role that is readable on the current
        // background.
        for (QLabel* label : findChildren<QLabel*>()) {
            label->setForegroundRole(role);
        }
        update();
    }

    QPointer<QAction> m_action;
};

// Adds one entry of our own drawing to `menu`; `fill` puts its icons and texts in the row.
QAction* addRow(QMenu& menu, const QString& text, const std::function<void(LinkMenuRow&)>& fill,
                std::function<void()> onTrigger) {
    auto* action = new QWidgetAction(&menu);
    // Not drawn, since the row widget stands in for the item, but it names the action for code
    // that looks through the menu.
    action->setText(text);
    auto* row = new LinkMenuRow(action, &menu);
    // Runs before addRow returns, so `fill` may capture the caller's locals by reference.
    // `onTrigger` runs much later and has to hold copies.
    fill(*row);
    row->finish();
    action->setDefaultWidget(row);
    QObject::connect(action, &QAction::triggered, &menu, std::move(onTrigger));
    menu.addAction(action);
    return action;
}

void addHeading(QMenu& menu, const QString& text) {
    QAction* heading = menu.addAction(text);
    // Disabled, so that it cannot be chosen.
    heading->setEnabled(false);
}

// The limit is in pixels of the row's font, not in characters. A name that fits comes back
// unchanged and so gets no tooltip.
QString elidedProfileName(const QWidget& widget, const QString& name) {
    return widget.fontMetrics().elidedText(name, Qt::ElideRight, kProfileNameWidth);
}

// The entries of one browser over `profiles`, by the entry rule.
void addBrowserEntries(QMenu& menu, const Browser& browser,
                       const std::vector<BrowserProfile>& profiles,
                       const LinkMenuChosen& onChoose) {
    // `profiles` may be a part of the browser's own list, and its size alone picks the form. A
    // browser with five profiles, two of them favourites, gets two direct entries under
    // "Favourites" and a sub-menu under "All Browsers".
    const QPixmap icon = browserIconPixmap(browser, kLinkMenuIconSize);
    if (profiles.empty()) {
        // Applies only without profiles: the program's own entry is still listed through any
        // profiles it is given.
        if (browser.isSelf) {
            return;
        }
        addRow(
            menu, browser.name,
            [&](LinkMenuRow& row) {
                row.addIcon(iconLabel(icon, &row));
                row.addText(browser.name);
            },
            [onChoose, browser]() {
                onChoose({browser, std::nullopt});
            });
        return;
    }
    if (profiles.size() <= 3) {
        for (const BrowserProfile& profile : profiles) {
            addRow(
                menu, profileEntryText(browser.name, profile.name),
                [&](LinkMenuRow& row) {
                    row.addIcon(iconLabel(icon, &row));
                    row.addText(browser.name);
                    row.addIcon(profilePicture(profile, &row));
                    row.addText(elidedProfileName(row, profile.name), profile.name);
                },
                [onChoose, browser, profile]() {
                    onChoose({browser, profile});
                });
        }
        return;
    }
    QMenu* sub = menu.addMenu(QIcon(icon), browser.name);
    // Qt does not pass a widget's style on to its children, so the sub-menu has to be given it.
    // The outer menu remains the owner.
    sub->setStyle(menu.style());
    for (const BrowserProfile& profile : profiles) {
        addRow(
            *sub, profile.name,
            [&](LinkMenuRow& row) {
                // The browser's icon and name are already on the sub-menu's own entry, so these
                // rows show the profile alone.
                row.addIcon(profilePicture(profile, &row));
                row.addText(elidedProfileName(row, profile.name), profile.name);
            },
            [onChoose, browser, profile]() {
                onChoose({browser, profile});
            });
    }
}

// Entries 48 high with 12-pixel icons, whichever section comes first.
void useLinkMenuStyle(QMenu& menu) {
    // Calling both fill functions on one menu must not stack a second style on the first, so an
    // existing one is kept.
    if (!dynamic_cast<LinkMenuStyle*>(menu.style())) {
        auto* style = new LinkMenuStyle();
        // QWidget::setStyle does not take ownership; as a child of the menu, the style is deleted
        // with it.
        style->setParent(&menu);
        menu.setStyle(style);
    }
}

}  // namespace

void addAppEntries(QMenu& menu, const std::vector<AppChoice>& apps,
                   const std::function<void(const AppChoice& app)>& onChoose) {
    // Done before the test for no apps, so the menu gets its style either way.
    useLinkMenuStyle(menu);
    if (apps.empty()) {
        return;
    }
    addHeading(menu, QStringLiteral("Apps"));
    for (const AppChoice& app : apps) {
        // An app without an icon name is passed on as no value rather than as an empty name.
        const QPixmap icon = browserIconPixmap(
            app.icon.isEmpty() ? std::nullopt : std::optional(app.icon), kLinkMenuIconSize);
        addRow(
            menu, app.entryName,
            [&](LinkMenuRow& row) {
                row.addIcon(iconLabel(icon, &row));
                row.addText(app.entryName);
            },
            [onChoose, app]() { onChoose(app); });
    }
}

// Joins the names with a spaced en dash, as in "Browser – Work". It serves as the action's text;
// the row itself shows the two names as separate labels.
QString profileEntryText(const QString& browserName, const QString& profileName) {
    return browserName + QStringLiteral(" \u2013 ") + profileName;
}

void fillLinkMenu(QMenu& menu, LinkMenuKind kind,
                  const std::optional<std::vector<Browser>>& browsers,
                  const QStringList& favourites, const LinkMenuChosen& onChoose) {
    useLinkMenuStyle(menu);
    // An unknown list and an empty one are treated alike: not even a heading is added.
    if (!browsers || browsers->empty()) {
        return;
    }
    if (kind == LinkMenuKind::plain) {
        for (const Browser& browser : *browsers) {
            addBrowserEntries(menu, browser, browser.profiles, onChoose);
        }
        return;
    }

    addHeading(menu, QStringLiteral("Select a browser"));

    // Points into `browsers` and so is valid only during this call; the entries made from it copy
    // the browser.
    struct Favourite {
        const Browser* browser;
        std::vector<BrowserProfile> profiles;
    };
    std::vector<Favourite> favouriteBrowsers;
    for (const Browser& browser : *browsers) {
        Favourite favourite{&browser, {}};
        // Favourites follow the order of the browser list and its profiles, not the order of the
        // keys.
        for (const BrowserProfile& profile : browser.profiles) {
            if (favourites.contains(FavouritesStore::favouriteKey(browser.name, profile.name))) {
                favourite.profiles.push_back(profile);
            }
        }
        // The program's own entry is never listed, so it adds no "Favourites" heading either.
        const bool browserKey = favourites.contains(FavouritesStore::favouriteKey(browser.name));
        // A browser marked only by its own key goes in with no profiles and becomes one entry for
        // the browser itself, even if it has profiles. When profiles of it are marked too, only
        // those are listed.
        if (!favourite.profiles.empty() || (browserKey && !browser.isSelf)) {
            favouriteBrowsers.push_back(std::move(favourite));
        }
    }
    if (!favouriteBrowsers.empty()) {
        addHeading(menu, QStringLiteral("Favourites"));
        for (const Favourite& favourite : favouriteBrowsers) {
            addBrowserEntries(menu, *favourite.browser, favourite.profiles, onChoose);
        }
    }

    // Lists the favourites a second time, so this section is complete on its own.
    addHeading(menu, QStringLiteral("All Browsers"));
    for (const Browser& browser : *browsers) {
        addBrowserEntries(menu, browser, browser.profiles, onChoose);
    }
}

}  // namespace fw
