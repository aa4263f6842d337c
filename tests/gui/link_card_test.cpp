// The card rows of the link lists: what they show, what the tooltip and a screen reader get.
#include "intents/url_intent_store.h"
#include "models/link_list_model.h"
#include "store/database.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "ui/widgets/link_card_delegate.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace fw {
namespace {

// A past list of links in a list view with the card delegate, shown offscreen.
class LinkCardTest : public ::testing::Test {
protected:
    // The tests fill in more fields of the returned copy and store it again. They count on that
    // updating the same row, as they then expect each link once in the model.
    URLIntent add(const QString& url, URLIntentStatus status, Micros created) {
        URLIntent intent(url);
        intent.created = created;
        intent.status = status;
        intent_store::store(db, intent);
        return intent;
    }

    // Call this after the links are stored. The newest created link comes first, so of two created
    // at 1000 and 2000 the later is row 0. Only seen and dismissed links pass the filter; a link
    // of another status would not get a row.
    void show() {
        model = std::make_unique<LinkListModel>(
            db, std::vector{URLIntentStatus::seen, URLIntentStatus::dismissed},
            LinkListModel::Order::newestCreatedFirst);
        view.setModel(model.get());
        view.setItemDelegate(&delegate);
        view.resize(600, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Members are destroyed in reverse order, so the view goes before the delegate and the model,
    // which it uses without owning, and the database goes before its directory. The fixed time
    // zone keeps the date texts independent of the machine.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    QTemporaryDir dir;
    Database db{dir.path() + QStringLiteral("/f.sqlite")};
    std::unique_ptr<LinkListModel> model;
    LinkCardDelegate delegate;
    QListView view;
};

TEST_F(LinkCardTest, ToolTipShowsTheWholeLinkAsItsCharacters) {
    // Characters with a meaning in HTML or for QString::arg. All must come through untouched: the
    // %1 is no placeholder, and the escaped ampersand after it stays five characters.
    const QString urls[] = {
        QStringLiteral("https://example.org/"),
        QStringLiteral("https://example.org/?a=1&b=<b>bold</b>&c=\"q\"'"),
        QStringLiteral("https://example.org/<img src=x onerror=alert(1)>"),
        QStringLiteral("https://example.org/%1&amp;"),
    };
    for (const QString& url : urls) {
        const QString tip = LinkCardDelegate::toolTipText(url);
        // QToolTip uses this same check to decide whether to draw a text as HTML. Taken for plain
        // text, the tip would show its escapes to the user.
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
        QTextDocument document;
        document.setHtml(tip);
        EXPECT_EQ(document.toPlainText(), url);
    }
}

TEST_F(LinkCardTest, HoveringARowShowsItsLinkAsTooltip) {
    const QString url = QStringLiteral("https://example.org/a-very-long-path/") +
                        QString(300, u'x') + QStringLiteral("?q=<b>&r=1");
    add(url, URLIntentStatus::seen, 1000);
    show();
    const QRect row = view.visualRect(model->index(0));
    // The link is longer than the row and shown elided; the tooltip has all of it.
    ASSERT_LT(row.width(), view.fontMetrics().horizontalAdvance(url));
    // An item view answers tooltip events that reach its viewport, and visualRect is in viewport
    // coordinates, so the event is sent there with the centre of the row.
    QHelpEvent help(QEvent::ToolTip, row.center(), view.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), LinkCardDelegate::toolTipText(url));
    QToolTip::hideText();
}

TEST_F(LinkCardTest, ScreenReaderReadsTheLinkAndItsStatusLine) {
    const Micros at = test::localTime("2024-05-01 09:30:00");
    URLIntent intent =
        add(QStringLiteral("https://example.org/read"), URLIntentStatus::dismissed, at);
    // The "Dismissed on" line needs this date. It equals the created time, hence the two equal
    // dates expected below.
    intent.lastDismissed = at;
    intent_store::store(db, intent);
    show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* cell = nullptr;
    // The cell is found by its accessible name, which has to be the bare link. Without a match it
    // stays null and the assertion after the loop ends the test.
    for (int i = 0; i < list->childCount() && !cell; ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child && child->text(QAccessible::Name) == intent.url) {
            cell = child;
        }
    }
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Description),
              QStringLiteral("Added date: 2024-05-01 09:30:00.000\n"
                             "Dismissed on: 2024-05-01 09:30:00.000"));
}

TEST_F(LinkCardTest, ACleanedLinkShowsTheReceivedLinkInItsTooltipAndWhereItCameFrom) {
    const Micros at = test::localTime("2024-05-01 09:30:00");
    const QString received = QStringLiteral(
        "https://www.google.com/url?q=https://example.org/"
        "clean&sa=<b>D</b>");
    URLIntent plain = add(QStringLiteral("https://example.org/plain"), URLIntentStatus::seen, at);
    // Created one second after the plain link: its date reads 09:30:01, and it takes row 0 while
    // the plain link takes row 1.
    URLIntent cleaned = add(QStringLiteral("https://example.org/clean"), URLIntentStatus::seen,
                            at + kMicrosPerSecond);
    cleaned.receivedUrl = received;
    cleaned.opener = QStringLiteral("org.example.Mail");
    intent_store::store(db, cleaned);
    show();

    const QModelIndex cleanedRow = model->index(0);
    ASSERT_EQ(cleanedRow.data(LinkUrlRole).toString(), cleaned.url);
    EXPECT_EQ(cleanedRow.data(LinkOpenerTextRole).toString(),
              QStringLiteral("From: org.example.Mail"));
    EXPECT_TRUE(cleanedRow.data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .startsWith(QStringLiteral("Added date: 2024-05-01 09:30:01.000\n"
                                               "From: org.example.Mail\n")));
    const QRect row = view.visualRect(cleanedRow);
    QHelpEvent help(QEvent::ToolTip, row.center(), view.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(view.viewport(), &help);
    QTextDocument document;
    document.setHtml(QToolTip::text());
    // Compared after the HTML is decoded, so the tags inside the received link have to appear as
    // text too.
    EXPECT_EQ(document.toPlainText(), cleaned.url + QStringLiteral("\nAs received: ") + received);
    QToolTip::hideText();

    // Without a received link or an opener: the link alone, and no "From:" line.
    const QModelIndex plainRow = model->index(1);
    EXPECT_EQ(LinkCardDelegate::toolTipText(plainRow), LinkCardDelegate::toolTipText(plain.url));
    EXPECT_EQ(plainRow.data(LinkOpenerTextRole).toString(), QString());
    // Link, added date, "From:" and status, each on a line of its own.
    EXPECT_GE(view.visualRect(cleanedRow).height(),
              4 * view.fontMetrics().lineSpacing() + 2 * LinkCardDelegate::kMargin);
}

TEST_F(LinkCardTest, ACardIsTallEnoughForEveryLineItShows) {
    URLIntent bare = add(QStringLiteral("https://example.org/bare"), URLIntentStatus::seen, 1000);
    URLIntent full = add(QStringLiteral("https://example.org/full"), URLIntentStatus::seen, 2000);
    full.labels = QStringList{QStringLiteral("read"), QStringLiteral("work")};
    full.title = QStringLiteral("A title");
    // The bound below allows one line for the description, although this text has a line break.
    full.description = QStringLiteral("A description\nover two lines");
    full.lastOpened = 2000;
    intent_store::store(db, full);
    show();
    const int line = view.fontMetrics().lineSpacing();
    const int margins = 2 * LinkCardDelegate::kMargin;
    // Link, added date, labels, status, title and description.
    EXPECT_GE(view.visualRect(model->index(0)).height(), 6 * line + margins);
    // Link, added date and status; the page icon is the tallest part.
    EXPECT_GE(view.visualRect(model->index(1)).height(),
              std::max(LinkCardDelegate::kIconSide, 3 * line) + margins);
    // The upper bound shows that the height follows the content. Giving both rows the height of
    // the full card would pass the two checks above but fail here.
    EXPECT_LT(view.visualRect(model->index(1)).height(), 6 * line + margins);
}

}  // namespace
}  // namespace fw
