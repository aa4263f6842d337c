/*
 * Lays out a scrolling page with a title line made from the program's details and a sentence that
 * holds a link. The constructor fills the title with placeholders through showInfo(), then asks
 * for the details on a later turn of the event loop and calls showInfo() again with the answer.
 * The title is therefore always written in one place, whether or not the details are known.
 */
#include "ui/pages/about_page.h"

#include "ui/widgets/link.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace fw {

namespace {
const QString kLoading = QStringLiteral("Loading");
}  // namespace

AboutPage::AboutPage(std::function<AppInfo()> appInfo, const QString& homePage, QWidget* parent,
                     BrowsersPubSubReplay* browsers)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("About"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);

    m_title = new QLabel(content);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont large = m_title->font();
    large.setPointSize(18);
    m_title->setFont(large);
    column->addWidget(m_title);

    auto* line = new QHBoxLayout;
    // One sentence is split over three widgets, so the gaps between words come from the spaces
    // inside the texts. Only the last part wraps.
    line->setSpacing(0);
    auto* before = new QLabel(QStringLiteral("See my "), content);
    before->setTextFormat(Qt::PlainText);
    m_link = new Link(QStringLiteral("home page"), homePage, content, browsers);
    m_link->setToolTip(homePage);
    auto* after = new QLabel(
        QStringLiteral(" for updates, downloads and to provide feedback/bugs/suggestions"),
        content);
    after->setTextFormat(Qt::PlainText);
    after->setWordWrap(true);
    line->addWidget(before);
    line->addWidget(m_link);
    line->addWidget(after, 1);
    column->addLayout(line);
    column->addWidget(new QLabel(QString(), content));
    column->addStretch(1);
    scroll->setWidget(content);

    showInfo(std::nullopt);
    // Asked once, after the page is up, as of a service.
    QTimer::singleShot(0, this, [this, appInfo = std::move(appInfo)]() {
        if (appInfo) {
            showInfo(appInfo());
        }
    });
}

AboutPage::~AboutPage() = default;

void AboutPage::showInfo(const std::optional<AppInfo>& info) {
    // Each missing field reads as the placeholder. Name Demo, package demo.app, version 1.2 and
    // build 7 give "About Demo demo.app 1.2+7".
    auto part = [&](QString AppInfo::*field) { return info ? info.value().*field : kLoading; };
    const QString text = QStringLiteral("About ") + part(&AppInfo::appName) + u' ' +
                         part(&AppInfo::packageName) + u' ' + part(&AppInfo::version) + u'+' +
                         part(&AppInfo::buildNumber);
    m_title->setText(text);
    m_title->setAccessibleName(text);
}

}  // namespace fw
