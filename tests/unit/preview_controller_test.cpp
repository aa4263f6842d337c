/*
 * Sends links whose rule results ask for a social media card through ForkwiseController and checks
 * what reaches the store and stderr. A local HTTP server offers a page with a title and an
 * archive, and a closed port provides the failing fetch. For each case the table of links is
 * emptied, handle() runs the event loop until the controller reports the end, and stored() then
 * looks the link up by its address.
 */
#include "app/forkwise_controller.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/http_test_server.h"
#include "support/test_env.h"
#include "support/test_services.h"

#include <QTcpServer>

#include <gtest/gtest.h>

// GoogleTest finds this through the namespace of the argument's type. QString is in the global
// one, so the function would not be found inside fw.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fw {
namespace {

using namespace std::chrono_literals;
using Response = test::HttpTestServer::Response;

Response page(const QByteArray& contentType, const QByteArray& body) {
    Response r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    r.body = body;
    return r;
}

// The controller's preview step against a real page server and a real store.
class ControllerPreview : public ::testing::Test {
protected:
    ControllerPreview() {
        http.route("/card",
                   page("text/html", "<html><head><title>Card title</title></head></html>"));
        http.route("/archive.zip", page("application/zip", "PK\x03\x04"));
        // Listening on port 0 yields a free port. The server is gone when the constructor ends, so
        // connections to that port are refused. The number must be read before that, while it
        // still listens.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    }

    // Runs the handling of one new link to its end; returns what it wrote to the console.
    std::string handle(const QString& url, RuleResultsForUrlIntent results) {
        URLIntent intent(url);
        bool done = false;
        // Capturing starts before the call, so that messages written before it returns are
        // included.
        testing::internal::CaptureStderr();
        controller.handleRuleResults(intent, std::move(results), [&] { done = true; });
        const bool finished = test::processEventsUntil([&] { return done; }, 30s);
        std::string console = testing::internal::GetCapturedStderr();
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(finished);
        return console;
    }
    std::optional<URLIntent> stored(const QString& url) {
        for (URLIntent& intent : intent_store::find(db, {})) {
            if (intent.url == url) {
                return intent;
            }
        }
        return std::nullopt;
    }

    test::TempHome home;
    // Members are built in this order and destroyed in reverse: db and controller both depend on
    // s, so it must stay above them.
    test::TestServices s;
    Database& db = s.db();
    test::HttpTestServer http;
    ForkwiseController controller{s.services()};
    QString refused;
};

TEST_F(ControllerPreview, CardFetchDecidesSavingOnlyWhenItFindsACard) {
    const struct {
        const char* name;
        QString url;
        bool saveChanges;
        bool ignoreAdd;
        bool expectStored;
        std::optional<QString> title;
        bool expectFailureLine;
    } cases[] = {
        // A found card stores the link even from a run that would not have saved it.
        {"card, manual run", http.url("/card"), false, false, true, QStringLiteral("Card title"),
         false},
        {"card, new link", http.url("/card"), true, false, true, QStringLiteral("Card title"),
         false},
        // No card (an archive): the link keeps its own decision and is stored without a card.
        {"archive, new link", http.url("/archive.zip"), true, false, true, std::nullopt, false},
        {"archive, manual run", http.url("/archive.zip"), false, false, false, std::nullopt, false},
        {"file link, new link", QStringLiteral("file:///tmp/x.html"), true, false, true,
         std::nullopt, false},
        {"error, new link", refused, true, false, true, std::nullopt, true},
        {"error, manual run", refused, false, false, false, std::nullopt, true},
        {"card, ignored", http.url("/card"), true, true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share addresses. Without this, "card, ignored" would find the link stored by
        // "card, new link".
        db.exec("DELETE FROM URLIntent");
        RuleResultsForUrlIntent results;
        results.getSocialMediaCard = true;
        results.saveChanges = c.saveChanges;
        results.ignoreAdd = c.ignoreAdd;
        const QString console = QString::fromStdString(handle(c.url, results));
        const auto intent = stored(c.url);
        EXPECT_EQ(intent.has_value(), c.expectStored);
        if (intent) {
            EXPECT_EQ(intent->title, c.title);
        }
        const QStringList lines = console.split(u'\n', Qt::SkipEmptyParts);
        if (c.expectFailureLine) {
            // The check must stop here on a mismatch, because the next line reads lines[0]. The
            // text of the second line is not compared.
            ASSERT_EQ(lines.size(), 2) << console.toStdString();
            EXPECT_EQ(lines[0], QStringLiteral("Failure when: fetchSocialMediaCard"));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << console.toStdString();
        }
    }
}

}  // namespace
}  // namespace fw
