#pragma once

#include "ui/main_view.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace fw {

class BrowsersPubSubReplay;
class Link;

// The "About" page: the program's name, package, version and build, and a link to the
// project's home page, opened in a browser the user picks.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // `appInfo` is asked once, after the page is up (until then the values read "Loading");
    // `browsers` defaults to the process-wide browser list.
    AboutPage(std::function<AppInfo()> appInfo, const QString& homePage, QWidget* parent = nullptr,
              BrowsersPubSubReplay* browsers = nullptr);
    ~AboutPage() override;

    QLabel* titleLine() const { return m_title; }
    Link* homePageLink() const { return m_link; }

private:
    void showInfo(const std::optional<AppInfo>& info);

    QLabel* m_title = nullptr;
    Link* m_link = nullptr;
};

}  // namespace fw
