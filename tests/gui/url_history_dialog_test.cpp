// A link's history dialog: the link in full, then one row per recorded action.
#include "ui/dialogs/url_history_dialog.h"
#include "dialog_test_helpers.h"
#include "support/qt_print.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace fw {
namespace {

// Reads the display text of each horizontal section from left to right, so a comparison also
// checks the column order.
QStringList headers(const QAbstractItemModel& model) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) {
        texts << model.headerData(column, Qt::Horizontal).toString();
    }
    return texts;
}

// Collects the display text of the top-level cells, row by row. A cell without data turns into an
// empty string, so a missing browser compares equal to "".
QList<QStringList> rows(const QAbstractItemModel& model) {
    QList<QStringList> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            cells << model.index(row, column).data().toString();
        }
        result << cells;
    }
    return result;
}

// `when` is a local time, so its meaning depends on the time zone in force at the call. Browser
// and profile stay nullopt unless given, as for actions that involve no browser.
URLIntentAction action(const char* when, URLIntentActions what,
                       std::optional<QString> browser = std::nullopt,
                       std::optional<QString> profile = std::nullopt) {
    URLIntentAction entry;
    entry.created = test::localTime(when);
    entry.action = what;
    entry.browserName = std::move(browser);
    entry.browserProfileName = std::move(profile);
    return entry;
}

// The fixture fixes the time zone and shows a parent window, and `showAndLook` takes a dialog
// through its whole life: opened, inspected, closed and destroyed.
class UrlHistoryDialogTest : public ::testing::Test {
protected:
    UrlHistoryDialogTest() { window.show(); }

    // The answer is registered before the dialog is shown, so that it is in place when the dialog
    // appears. `look` only inspects; closing is done here. An ASSERT that fails inside `look`
    // leaves just that function, so the dialog is still closed.
    void showAndLook(const URLIntent& intent, std::vector<URLIntentAction> actions,
                     std::function<void(UrlHistoryDialog&)> look) {
        bool looked = false;
        // QPointer turns null when the dialog is destroyed. It is also null before the dialog
        // appears, which is why the wait below needs `looked` too.
        QPointer<QDialog> shown;
        answerNextDialog([&](QDialog& dialog) {
            shown = &dialog;
            // The cast is unchecked, so the next dialog to open has to be the history dialog.
            look(static_cast<UrlHistoryDialog&>(dialog));
            looked = true;
            test::click(dialog, QStringLiteral("Close"));
        });
        UrlHistoryDialog::show(&window, intent, std::move(actions));
        ASSERT_TRUE(test::processEventsUntil([&]() { return looked && shown.isNull(); }));
    }

    // Declared before the window, so the zone is set first and restored last. A fixed zone keeps
    // the expected times the same on every machine.
    test::ScopedTimeZone tz{"Europe/Berlin"};
    QWidget window;
};

TEST_F(UrlHistoryDialogTest, NoActionsShowTheHeaderAlone) {
    const URLIntent intent(QStringLiteral("https://example.org/"));
    showAndLook(intent, {}, [](UrlHistoryDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("https://example.org/"));
        EXPECT_EQ(dialog.linkField()->text(), QStringLiteral("https://example.org/"));
        const QAbstractItemModel& model = *dialog.table()->model();
        EXPECT_EQ(headers(model), (QStringList{"When", "Action", "Browser", "Browser Profile"}));
        // An empty history is a valid model with four columns and no rows.
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(test::buttonTexts(dialog), QStringList{"Close"});
    });
}

TEST_F(UrlHistoryDialogTest, ACleanedLinkShowsBothLinksAndWhereItCameFrom) {
    URLIntent intent(QStringLiteral("https://example.org/story"));
    intent.receivedUrl = QStringLiteral(
        "https://l.facebook.com/l.php?u=https%3A%2F%2Fexample.org%2Fstory%3Ffbclid%3Dx");
    intent.opener = QStringLiteral("<b>org.example.Chat</b>");
    showAndLook(intent, {}, [&](UrlHistoryDialog& dialog) {
        EXPECT_EQ(dialog.linkField()->text(), intent.url);
        // The field exists only for some links, so the pointer is checked before it is used.
        ASSERT_NE(dialog.receivedLinkField(), nullptr);
        EXPECT_EQ(dialog.receivedLinkField()->text(), *intent.receivedUrl);
        EXPECT_TRUE(dialog.receivedLinkField()->isReadOnly());
        EXPECT_EQ(dialog.receivedLinkField()->accessibleName(), QStringLiteral("Link as received"));
        ASSERT_NE(dialog.openerLabel(), nullptr);
        EXPECT_EQ(dialog.openerLabel()->text(), QStringLiteral("From: <b>org.example.Chat</b>"));
        // With its default format QLabel would take the tags for rich text and show a bold name;
        // plain text keeps them visible.
        EXPECT_EQ(dialog.openerLabel()->textFormat(), Qt::PlainText);
    });
    // A link that came in clean, from a program not known, shows neither.
    showAndLook(URLIntent(QStringLiteral("https://example.org/")), {},
                [](UrlHistoryDialog& dialog) {
                    EXPECT_EQ(dialog.receivedLinkField(), nullptr);
                    EXPECT_EQ(dialog.openerLabel(), nullptr);
                });
}

TEST_F(UrlHistoryDialogTest, OneRowPerActionInOrderInLocalTime) {
    const URLIntent intent(QStringLiteral("https://example.org/"));
    std::vector<URLIntentAction> actions = {
        action("2024-05-01 09:30:00", URLIntentActions::dismissed),
        action("2024-05-02 10:00:00", URLIntentActions::opened, QStringLiteral("Firefox"),
               QStringLiteral("<i>Work</i>")),
        action("2024-05-03 11:15:00", URLIntentActions::restored),
        action("2024-05-04 12:00:00", URLIntentActions::opened, QStringLiteral("Chromium")),
        action("2024-05-05 08:00:00", URLIntentActions::scheduled),
    };
    // `created` counts microseconds, so this moves the last entry to 08:00:00.123456. The other
    // entries fall on whole seconds and show three digits, ".000"; this one needs all six.
    actions[4].created += 123'456;
    showAndLook(intent, actions, [](UrlHistoryDialog& dialog) {
        // The tester checks the model's consistency as soon as it is built, and in fatal mode a
        // violation aborts the test program.
        QAbstractItemModelTester tester(dialog.table()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(
            rows(*dialog.table()->model()),
            (QList<QStringList>{
                {"2024-05-01 09:30:00.000", "URLIntentActions.dismissed", "", ""},
                {"2024-05-02 10:00:00.000", "URLIntentActions.opened", "Firefox", "<i>Work</i>"},
                {"2024-05-03 11:15:00.000", "URLIntentActions.restored", "", ""},
                {"2024-05-04 12:00:00.000", "URLIntentActions.opened", "Chromium", ""},
                {"2024-05-05 08:00:00.123456", "URLIntentActions.scheduled", "", ""},
            }));
        // A tooltip reads the profile name as text, not as markup.
        EXPECT_EQ(dialog.table()->model()->index(1, 3).data(Qt::ToolTipRole).toString(),
                  QStringLiteral("<p>&lt;i&gt;Work&lt;/i&gt;</p>"));
    });
}

TEST_F(UrlHistoryDialogTest, ALongLinkIsCutInTheTitleAndWholeAboveTheTable) {
    // The link has 20 + 500 = 520 characters.
    const QString link = QStringLiteral("https://example.org/") + QString(500, u'a');
    showAndLook(URLIntent(link), {action("2024-05-01 09:30:00", URLIntentActions::dismissed)},
                [&](UrlHistoryDialog& dialog) {
                    // The limit includes the ellipsis, so the title holds one character less of
                    // the link than `kTitleLength`. Chopping that last character off must leave an
                    // exact beginning of the link.
                    EXPECT_EQ(dialog.windowTitle().size(), UrlHistoryDialog::kTitleLength);
                    EXPECT_TRUE(dialog.windowTitle().endsWith(QChar(0x2026)));
                    EXPECT_TRUE(link.startsWith(dialog.windowTitle().chopped(1)));
                    EXPECT_EQ(dialog.linkField()->text(), link);
                    EXPECT_TRUE(dialog.linkField()->isReadOnly());
                });
}

}  // namespace
}  // namespace fw
