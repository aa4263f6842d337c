#pragma once

#include <QPointer>
#include <QStackedWidget>

#include <any>
#include <functional>
#include <map>
#include <vector>

namespace fw {

class Navigator;

// Builds the screen of a named route from its argument; nullptr refuses the argument.
using RouteFactory = std::function<QWidget*(const std::any& argument, Navigator& navigator)>;
// Receives what the screen returned when it was closed (empty when it returned nothing).
using RouteResult = std::function<void(const std::any& result)>;

// Builds the home screen; called once, when it is first needed.
using HomeFactory = std::function<QWidget*()>;

// A window's stack of screens: the home screen at the bottom and screens opened by name above
// it. The main window's is one per process, reachable from anywhere through navigatorKey(), so
// requests that come from other windows can open screens there. The home screen is built when
// it is first needed (shown, asked for, or covered by a screen), so a program that starts
// hidden builds no widgets it does not show.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    enum class Role {
        main,   // the main window's: becomes navigatorKey()
        inner,  // a smaller window's own stack, reachable only through its window
    };

    explicit Navigator(HomeFactory makeHome, QWidget* parent = nullptr, Role role = Role::main);
    ~Navigator() override;

    // Adds or replaces a named route.
    void registerRoute(const QString& name, RouteFactory factory);
    bool hasRoute(const QString& name) const { return m_routes.count(name) > 0; }

    // Opens the route's screen on top; false (and a console line) for an unknown route or a
    // refused argument. `onResult` runs once, when the screen is closed by pop().
    bool pushNamed(const QString& name, const std::any& argument = {}, RouteResult onResult = {});
    // Closes the top screen with `result`; the home screen is never closed.
    void pop(const std::any& result = {});

    // Both build the home screen if it does not exist yet.
    QWidget* home();
    QWidget* top();
    bool homeBuilt() const { return m_home != nullptr; }
    int depth() const { return static_cast<int>(m_opened.size()); }

private:
    struct Opened {
        QWidget* screen;
        RouteResult onResult;
        // What had the keyboard focus below the screen; it gets it back when the screen closes.
        QPointer<QWidget> focus;
    };
    HomeFactory m_makeHome;
    QWidget* m_home = nullptr;
    std::map<QString, RouteFactory> m_routes;
    std::vector<Opened> m_opened;
};

// The main window's navigator; nullptr while there is none.
Navigator* navigatorKey();

// A screen standing in for a route whose screen does not exist yet: its name and a way back.
QWidget* routePlaceholder(const QString& title, Navigator& navigator);

}  // namespace fw
