#include "cli/links_command.h"

#include "cli/json_output.h"
#include "intents/url_intent_store.h"
#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fw::cli {

namespace {

QString timeText(const std::optional<Micros>& micros) {
    return micros ? toLocalDateTime(*micros).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                  : QString();
}

int list(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    intent_store::Filter filter;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--json") {
            json = true;
        } else if (args[i] == u"--status" && i + 1 < args.size()) {
            const auto status = urlIntentStatusFromCode(args[++i]);
            if (!status) {
                err << "forkwisectl: unknown status \"" << args[i]
                    << "\" (pending, seen, dismissed, scheduled)\n";
                return 2;
            }
            filter.statuses.push_back(*status);
        } else {
            err << "forkwisectl: unknown argument \"" << args[i] << "\"\n"
                << "usage: forkwisectl links list [--status S]... [--json]\n";
            return 2;
        }
    }
    Database& db = store.database();
    const std::vector<URLIntent> intents = intent_store::find(db, filter);
    if (json) {
        QJsonArray array;
        for (const URLIntent& intent : intents) {
            array.append(intentToJson(intent, intent_store::actionsOf(db, intent.id)));
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << QStringLiteral("%1  %2  %3  %4\n")
               .arg(QStringLiteral("ID"), -8)
               .arg(QStringLiteral("STATUS"), -10)
               .arg(QStringLiteral("CREATED"), -16)
               .arg(QStringLiteral("URL"));
    for (const URLIntent& intent : intents) {
        out << QStringLiteral("%1  %2  %3  %4\n")
                   .arg(intent.id, -8)
                   .arg(code(intent.status), -10)
                   .arg(timeText(intent.created), -16)
                   .arg(intent.url);
    }
    return 0;
}

}  // namespace

int linksCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty() && args.front() == u"list") {
        return list(store, args.mid(1), out, err);
    }
    err << "usage: forkwisectl links list [--status S]... [--json]\n";
    return 2;
}

}  // namespace fw::cli
