/*
 * Builds a settings section that shows a bookmarklet in a read-only field and copies it to the
 * clipboard on request. The constructor lays out a bold heading, the instructions, the field with
 * its button, and a note naming the folder the extension is loaded from. A press of the button
 * goes to onCopyClicked, which takes the text from the field and confirms through the message bar
 * when there is one.
 */
#include "ui/pages/send_to_forkwise_section.h"

#include "intents/forkwise_address.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace fw {

SendToForkwiseSection::SendToForkwiseSection(const QString& extensionFolder, MessageBar* messageBar,
                                             QWidget* parent)
    : QWidget(parent), m_messageBar(messageBar) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QString name = QStringLiteral("Send to Forkwise");
    QLabel* heading = plainLabel(name, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(plainLabel(
        QStringLiteral("Links clicked inside a browser open in that browser. To hand the page "
                       "shown to your rules instead, add a bookmark named Send to Forkwise "
                       "whose address is this bookmarklet, and choose it on the page:"),
        this));

    auto* row = new QHBoxLayout;
    m_bookmarklet = new QLineEdit(QLatin1String(kBookmarklet), this);
    // Keeps the field selectable but not editable, so what onCopyClicked reads from it is still
    // kBookmarklet.
    m_bookmarklet->setReadOnly(true);
    m_bookmarklet->setAccessibleName(name);
    heading->setBuddy(m_bookmarklet);
    m_copy = new QPushButton(QStringLiteral("Copy bookmarklet"), this);
    m_copy->setAccessibleName(m_copy->text());
    connect(m_copy, &QPushButton::clicked, this, &SendToForkwiseSection::onCopyClicked);
    // The stretch of 1 gives the field the spare width; the button keeps its own size.
    row->addWidget(m_bookmarklet, 1);
    row->addWidget(m_copy);
    column->addLayout(row);
    column->addWidget(plainLabel(
        QStringLiteral("The Forkwise extension for Chromium, Chrome, Brave, Edge, Vivaldi and "
                       "Firefox adds \"Open link with Forkwise\" to the menu of links; load it "
                       "unpacked from %1 (forkwisectl help browser says how). \"Set as default "
                       "browser\" lets the browsers found here talk to it.")
            .arg(extensionFolder),
        this));
}

// The clipboard is set first and does not depend on the message bar: with a null m_messageBar the
// copy still happens, only without the confirmation.
void SendToForkwiseSection::onCopyClicked() {
    QGuiApplication::clipboard()->setText(m_bookmarklet->text());
    if (m_messageBar) {
        m_messageBar->showMessage({QStringLiteral("The bookmarklet is copied: paste it as the "
                                                  "address of a new bookmark"),
                                   false,
                                   {},
                                   {},
                                   MessageBar::kShortTimeout});
    }
}

}  // namespace fw
