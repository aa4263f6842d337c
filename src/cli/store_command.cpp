/*
 * Makes a backup of the store, checks it for damage, or replaces it with a backup. storeCommand
 * parses the subcommand and hands over to one function for each, which prints text or JSON. Backup
 * and check work through the open database; restore uses only the path of the store and must hold
 * the main instance's lock while it replaces the file. Wrong operands end in a usage error, and a
 * restore that cannot go ahead throws a Refusal.
 */
#include "cli/store_command.h"

#include "cli/arguments.h"
#include "core/clock.h"
#include "launcher/instance_protocol.h"
#include "launcher/unique_fd.h"
#include "store/database.h"
#include "store/store_backup.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw::cli {

namespace {

QString linksText(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(count);
}

void printJson(QTextStream& out, const QJsonObject& object) {
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Without a FILE, the name is derived from the store's path and the current time. A given one is
// made absolute against the working directory, so the message names the full path.
int backup(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    if (args.operands().size() > 1) {
        return usageError(err, QStringLiteral("store backup takes at most one FILE"));
    }
    const QString file = args.operands().isEmpty()
                             ? store_backup::backupFileFor(store.filePath(), Clock::now())
                             : QFileInfo(args.operands().front()).absoluteFilePath();
    // Both sides are absolute, so the store's bare file name, given from within its own folder, is
    // refused as well.
    if (file == QFileInfo(store.filePath()).absoluteFilePath()) {
        return usageError(err, QStringLiteral("the backup cannot be the store itself"));
    }
    store_backup::backupTo(store.database(), file);
    // Counted in the finished backup rather than in the live store, so the figure says what the
    // file really holds.
    const std::int64_t links = store_backup::linksIn(file);
    if (args.has("--json")) {
        printJson(out, {{QStringLiteral("file"), file},
                        {QStringLiteral("links"), static_cast<qint64>(links)}});
    } else {
        out << "Backed up the store (" << linksText(links) << ") to " << file << "\n";
    }
    return 0;
}

// The exit code is 1 when problems were found, in JSON mode too, so a script can test it without
// reading the output.
int check(StoreHandle& store, const Arguments& args, QTextStream& out) {
    const QStringList problems = store_backup::problemsOf(store.database(), true);
    if (args.has("--json")) {
        printJson(out, {{QStringLiteral("file"), store.filePath()},
                        {QStringLiteral("sound"), problems.isEmpty()},
                        {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}});
    } else if (problems.isEmpty()) {
        out << "The store " << store.filePath() << " is sound\n";
    } else {
        out << "The store " << store.filePath() << " is damaged:\n";
        for (const QString& problem : problems) {
            out << "  " << problem << "\n";
        }
    }
    return problems.isEmpty() ? 0 : 1;
}

int restore(StoreHandle& store, const Arguments& args, QTextStream& out, QTextStream& err) {
    if (args.operands().size() != 1) {
        return usageError(err, QStringLiteral("store restore needs one FILE"));
    }
    const QString backup = QFileInfo(args.operands().front()).absoluteFilePath();
    // The lock of the main instance is held while the file is replaced: Forkwise neither runs
    // nor starts meanwhile.
    std::string error;
    if (!instance::ensureSocketDirectory(error)) {
        throw Refusal(
            QStringLiteral("cannot tell whether Forkwise runs: ") + QString::fromStdString(error),
            1);
    }
    // The lock lasts as long as this variable, which must therefore live until the restore is
    // done; a temporary would release it at once.
    const UniqueFd lock(instance::tryLockMainInstance(error));
    if (!lock.valid()) {
        // No lock and no error text means that another process holds it. With an error text, the
        // attempt itself failed and that text is passed on.
        if (error.empty()) {
            throw Refusal(
                QStringLiteral("Forkwise is running: quit it before the store is restored"));
        }
        throw Refusal(QString::fromStdString(error), 1);
    }
    const store_backup::Restored restored =
        store_backup::restore(store.filePath(), backup, Clock::now());
    // An empty `replaced` means there is no kept file to name: JSON gives null, and the text form
    // leaves out its second line.
    if (args.has("--json")) {
        printJson(out,
                  {{QStringLiteral("backup"), backup},
                   {QStringLiteral("links"), static_cast<qint64>(restored.links)},
                   {QStringLiteral("replaced"),
                    restored.replaced.isEmpty() ? QJsonValue() : QJsonValue(restored.replaced)}});
        return 0;
    }
    out << "Restored the store from " << backup << ": it holds " << linksText(restored.links)
        << "\n";
    if (!restored.replaced.isEmpty()) {
        out << "The replaced store is kept as " << restored.replaced << "\n";
    }
    return 0;
}

}  // namespace

// Both paths go into a single arg() call, which fills them in one pass, so a "%2" inside the first
// path is not taken for a placeholder.
QString damagedStoreAdvice(const StoreHandle& store) {
    return QStringLiteral(
               "the store %1 is damaged; `forkwisectl store check` says how, and "
               "`forkwisectl store restore FILE` brings back a backup from %2")
        .arg(store.filePath(), store_backup::backupFolder(store.filePath()));
}

int storeCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    const auto subcommand = Arguments::readSubcommand(QStringLiteral("store"), args, err);
    if (!subcommand) {
        return 2;
    }
    const auto& [sub, read] = *subcommand;
    if (sub == u"backup") {
        return backup(store, read, out, err);
    }
    if (sub == u"check") {
        return check(store, read, out);
    }
    // Whatever is neither backup nor check is run as a restore, so a new subcommand needs its own
    // branch above this line.
    return restore(store, read, out, err);
}

}  // namespace fw::cli
