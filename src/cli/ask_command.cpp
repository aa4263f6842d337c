/*
 * Checks the options of the ask command, sends the request to the running instance and reports
 * what now holds. Nothing is sent before the options have passed every check, and nothing goes to
 * out before the instance has accepted. Wrong usage returns 2, a request that was not delivered or
 * was refused returns 1.
 */
#include "cli/ask_command.h"

#include "cli/arguments.h"
#include "cli/time_argument.h"
#include "intents/ask_next_link.h"
#include "launcher/instance_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace fw::cli {

int askCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<Arguments> read =
        Arguments::read(*findCommand(QStringLiteral("ask")), args, err);
    if (!read) {
        return 2;
    }
    if (!read->operands().isEmpty()) {
        return usageError(err, QStringLiteral("ask takes no operands"));
    }
    const std::optional<QString> period = read->value("--for");
    // Counts kinds of option, not words: "--next --off" makes 2 and no option makes 0, both
    // refused, while "--next --next" makes 1 because flags are kept in a set.
    const int chosen =
        (read->has("--next") ? 1 : 0) + (period ? 1 : 0) + (read->has("--off") ? 1 : 0);
    if (chosen != 1) {
        return usageError(err, QStringLiteral("ask needs one of --next, --for DURATION and --off"));
    }
    // With --next neither branch below touches the kind, so that case relies on the request's
    // default kind being next.
    AskRequest request;
    if (period) {
        const std::optional<Micros> duration = readDuration(*period);
        if (!duration) {
            return usageError(err, QStringLiteral("\"%1\" is not a length of time such as 15m, "
                                                  "2h or 1h30m")
                                       .arg(*period));
        }
        request = {AskRequest::Kind::period, *duration};
    } else if (read->has("--off")) {
        request.kind = AskRequest::Kind::off;
    }

    const std::string payload =
        QJsonDocument(askRequestMessage(request)).toJson(QJsonDocument::Compact).toStdString();
    std::string error;
    instance::Reply reply;
    const instance::ForwardResult result =
        instance::forward(payload, error, instance::kReplyTimeout, &reply);
    // Both delivery failures are ruled out before reply is looked at, since without an answer its
    // fields say nothing about the request.
    if (result == instance::ForwardResult::noInstance) {
        err << "forkwisectl: Forkwise is not running; start it first, it keeps this setting "
               "while it runs\n";
        return 1;
    }
    if (result == instance::ForwardResult::failed) {
        err << "forkwisectl: could not reach the running Forkwise: "
            << QString::fromStdString(error) << "\n";
        return 1;
    }
    if (!reply.ok) {
        err << "forkwisectl: the running Forkwise refused: " << QString::fromStdString(reply.error)
            << "\n";
        return 1;
    }

    // The instance counts the period from when it received the request: a moment ago.
    const std::optional<Micros> until = request.kind == AskRequest::Kind::period
                                            ? std::optional<Micros>(Clock::now() + request.duration)
                                            : std::nullopt;
    // Seconds are dropped: 15m asked at 10:00:40 is shown as 10:15.
    const QString untilText =
        until ? toLocalDateTime(*until).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    if (read->has("--json")) {
        const char* mode = request.kind == AskRequest::Kind::next     ? "next"
                           : request.kind == AskRequest::Kind::period ? "period"
                                                                      : "off";
        QJsonObject object{{QStringLiteral("mode"), QLatin1String(mode)}};
        // The key is written in each mode, as null for next and off, so a reader of the JSON need
        // not test whether it is there.
        object.insert(QStringLiteral("until"), until ? QJsonValue(untilText) : QJsonValue());
        out << QJsonDocument(object).toJson(QJsonDocument::Indented);
    } else if (request.kind == AskRequest::Kind::next) {
        out << "Forkwise asks where to open the next link\n";
    } else if (until) {
        // until is set for a period only, so the last branch is left with --off.
        out << "Forkwise asks where to open every link until " << untilText << "\n";
    } else {
        out << "Forkwise opens links by the rules again\n";
    }
    return 0;
}

}  // namespace fw::cli
