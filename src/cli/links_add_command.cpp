#include "cli/links_add_command.h"

#include "cli/store_command.h"
#include "intents/intake_store.h"
#include "intents/link_intake.h"
#include "launcher/instance_protocol.h"
#include "store/database.h"
#include "store/store_backup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace fw::cli {

namespace {

// Who handed the links over, as the intake records it.
const QString kSender = QStringLiteral("forkwisectl");

QString linksText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(count);
}

// Whether no main instance runs or is starting: nobody holds its lock.
bool nobodyHoldsTheLock() {
    std::string error;
    const int fd = instance::tryLockMainInstance(error);
    if (fd >= 0) {
        // Released at once: a program starting now must become the main instance, and takes
        // in the intake when its store opens.
        ::close(fd);
        return true;
    }
    // A lock file that cannot even be opened was never made by a running instance.
    return !error.empty();
}

}  // namespace

int linksAddCommand(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    const QStringList& links = args.operands();
    if (links.isEmpty()) {
        return usageError(err, QStringLiteral("links add needs a URL"));
    }
    std::vector<std::string> texts;
    for (const QString& link : links) {
        if (!isAcceptableLink(link)) {
            return usageError(err, QStringLiteral("\"%1\" is not a link Forkwise takes (http, "
                                                  "https or file, with a host); nothing was added")
                                       .arg(link));
        }
        texts.push_back(link.toStdString());
    }

    // The hand-over of a later start, which reports its own failures on stderr.
    int handedOver = instance::handOverArguments(texts);
    if (handedOver < 0 && !nobodyHoldsTheLock()) {
        // An instance is starting: it listens in a moment.
        handedOver = instance::handOverArguments(texts, instance::kReplyTimeout);
    }
    if (handedOver > 0) {
        return handedOver;
    }
    const bool running = handedOver == 0;
    if (!running) {
        Database& db = store.database();
        // Stored into a damaged file, the links would be reported kept and be lost.
        if (const QStringList problems = store_backup::problemsOf(db); !problems.isEmpty()) {
            throw Refusal(QStringLiteral("nothing was added: ") + damagedStoreAdvice(store) +
                              QStringLiteral(" (") + problems.first() + u')',
                          1);
        }
        db.write([&]() {
            for (const QString& link : links) {
                intake_store::add(db, link, Clock::now(), kSender);
            }
        });
    }
    if (args.has("--json")) {
        out << QJsonDocument(
                   QJsonObject{{QStringLiteral("handedToRunningInstance"), running},
                               {QStringLiteral("links"), QJsonArray::fromStringList(links)}})
                   .toJson(QJsonDocument::Indented);
    } else if (running) {
        out << "Handed " << linksText(links.size())
            << " to the running Forkwise, which runs the rules on them\n";
    } else {
        out << "Forkwise is not running: stored " << linksText(links.size())
            << "; the rules run on them when it starts\n";
    }
    return 0;
}

}  // namespace fw::cli
