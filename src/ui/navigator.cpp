/*
 * Routes map names to factories; pushNamed() builds a screen, shows it and records it in m_opened,
 * and pop() undoes the latest push and passes the result on. The widget stack and m_opened have to
 * change together, because depth() and the screen to return to come from m_opened. The home screen
 * is never in m_opened, so an empty list means that home is showing.
 */
#include "ui/navigator.h"

#include "ui/log.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fw {

namespace {
Navigator*& current() {
    static Navigator* navigator = nullptr;
    return navigator;
}
}  // namespace

Navigator* navigatorKey() {
    return current();
}

Navigator::Navigator(HomeFactory makeHome, QWidget* parent, Role role)
    : QStackedWidget(parent), m_makeHome(std::move(makeHome)) {
    if (role == Role::main) {
        current() = this;
    }
}

Navigator::~Navigator() {
    // An inner navigator never matches, so destroying one leaves the main window's registered.
    if (current() == this) {
        current() = nullptr;
    }
}

QWidget* Navigator::home() {
    if (!m_home) {
        m_home = std::exchange(m_makeHome, {})();
        insertWidget(0, m_home);
        if (m_opened.empty()) {
            setCurrentWidget(m_home);
        }
    }
    return m_home;
}

QWidget* Navigator::top() {
    home();
    return currentWidget();
}

void Navigator::registerRoute(const QString& name, RouteFactory factory) {
    m_routes[name] = std::move(factory);
}

bool Navigator::pushNamed(const QString& name, const std::any& argument, RouteResult onResult) {
    auto found = m_routes.find(name);
    QWidget* screen = found == m_routes.end() ? nullptr : found->second(argument, *this);
    if (!screen) {
        qCWarning(lcUi, "Cannot open the screen \"%s\"", qUtf8Printable(name));
        return false;
    }
    home();  // stays at the bottom of the stack
    // Where the keyboard was, to go back there when the screen closes.
    QPointer<QWidget> focus = QApplication::focusWidget();
    // Focus in another window is not this stack's to give back.
    if (focus && !isAncestorOf(focus)) {
        focus.clear();
    }
    addWidget(screen);
    setCurrentWidget(screen);
    m_opened.push_back({screen, std::move(onResult), focus});
    return true;
}

void Navigator::pop(const std::any& result) {
    if (m_opened.empty()) {
        return;
    }
    // The entry leaves the stack before its callback runs, so onResult may itself push or pop.
    Opened top = std::move(m_opened.back());
    m_opened.pop_back();
    removeWidget(top.screen);
    // Deferred, because pop() may be running inside a click handler of this very screen, as with
    // the placeholder's Back button.
    top.screen->deleteLater();
    setCurrentWidget(m_opened.empty() ? home() : m_opened.back().screen);
    // Checked after the screen below is current again: until then its widgets count as hidden. The
    // QPointer is null if the widget was deleted meanwhile.
    if (top.focus && top.focus->isVisible()) {
        top.focus->setFocus(Qt::OtherFocusReason);
    }
    if (top.onResult) {
        top.onResult(result);
    }
}

QWidget* routePlaceholder(const QString& title, Navigator& navigator) {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    auto* label = new QLabel(title, screen);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label, 1);
    auto* back = new QPushButton(QStringLiteral("Back"), screen);
    QObject::connect(back, &QPushButton::clicked, &navigator, [&navigator]() { navigator.pop(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    return screen;
}

}  // namespace fw
