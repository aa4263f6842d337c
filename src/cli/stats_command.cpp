/*
 * Counts the links of the store once and prints the figures, either as JSON or as aligned text for
 * a terminal. Both forms are made from the same LinkStats, so they agree on the numbers. The JSON
 * carries the full list of labels and days, while the text shortens the labels and leaves out days
 * without links.
 */
#include "cli/stats_command.h"

#include "cli/arguments.h"
#include "core/console.h"
#include "models/link_stats.h"
#include "store/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw::cli {

namespace {

// As many labels as the statistics page lists.
constexpr std::size_t kLabelsShown = 20;

// Counts are cast to qint64 because QJsonValue has no constructor for every integer type, and
// std::int64_t can be a different type of the same size, which would make the call ambiguous. Days
// are written in ISO form, such as "2024-05-01".
QJsonObject statsToJson(const LinkStats& stats) {
    QJsonArray labels;
    for (const LabelCount& label : stats.labels) {
        labels.append(QJsonObject{{QStringLiteral("label"), label.label},
                                  {QStringLiteral("count"), static_cast<qint64>(label.count)}});
    }
    QJsonArray days;
    for (const DayOutcomes& day : stats.days) {
        days.append(QJsonObject{
            {QStringLiteral("day"), day.day.toString(Qt::ISODate)},
            {QStringLiteral("openedOrSeen"), static_cast<qint64>(day.openedOrSeen)},
            {QStringLiteral("dismissed"), static_cast<qint64>(day.dismissed)},
            {QStringLiteral("waiting"), static_cast<qint64>(day.waiting)},
        });
    }
    return QJsonObject{
        {QStringLiteral("total"), static_cast<qint64>(stats.total())},
        {QStringLiteral("pending"), static_cast<qint64>(stats.pending)},
        {QStringLiteral("seen"), static_cast<qint64>(stats.seen)},
        {QStringLiteral("dismissed"), static_cast<qint64>(stats.dismissed)},
        {QStringLiteral("scheduled"), static_cast<qint64>(stats.scheduled)},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("days"), days},
    };
}

// The caption is padded on the right to 28 characters and the count on the left to 8, so the
// numbers line up. "Pending" gets 21 spaces after it; a longer caption is not cut but pushes its
// count to the right.
void row(QTextStream& out, const QString& caption, std::int64_t count,
         const QString& note = QString()) {
    out << QStringLiteral("  %1 %2").arg(caption, -28).arg(count, 8);
    if (!note.isEmpty()) {
        out << "  " << note;
    }
    out << "\n";
}

void printStats(QTextStream& out, const LinkStats& stats) {
    const std::int64_t total = stats.total();
    out << "Overview\n";
    row(out, QStringLiteral("Total URLs"), total);
    row(out, QStringLiteral("Pending"), stats.pending);
    row(out, QStringLiteral("History (seen + dismissed)"), stats.seen + stats.dismissed);
    row(out, QStringLiteral("Scheduled"), stats.scheduled);
    out << "\nStatus breakdown\n";
    const std::pair<const char*, std::int64_t> statuses[] = {{"Pending", stats.pending},
                                                             {"Seen", stats.seen},
                                                             {"Dismissed", stats.dismissed},
                                                             {"Scheduled", stats.scheduled}};
    // With a total of zero there is no share to work out, so the note stays empty and row() prints
    // the count alone.
    for (const auto& [caption, count] : statuses) {
        row(out, QLatin1String(caption), count,
            total == 0 ? QString() : percentOfTotal(count, total));
    }
    out << "\nLabels\n";
    const auto distinct = static_cast<std::int64_t>(stats.labels.size());
    row(out, QStringLiteral("Unique labels"), distinct);
    if (stats.labels.empty()) {
        out << "  No labels applied yet.\n";
    }
    // Labels are taken in the order in which they were counted into the stats; nothing is sorted
    // here.
    for (std::size_t i = 0; i < stats.labels.size() && i < kLabelsShown; ++i) {
        // Label text comes from outside this code, so a line feed in it is printed as \n and the
        // row stays on one line.
        row(out, escapeControlCharacters(stats.labels[i].label), stats.labels[i].count);
    }
    // With 25 labels, 20 rows and this note are printed; with exactly 20 the list is complete and
    // the note is left out.
    if (stats.labels.size() > kLabelsShown) {
        out << "  Showing the top 20 labels out of " << distinct << ".\n";
    }
    out << "\nLinks received per day (opened or seen / dismissed / still pending)\n";
    for (const DayOutcomes& day : stats.days) {
        if (day.total() == 0) {
            continue;
        }
        out << "  " << day.day.toString(QStringLiteral("yyyy-MM-dd ddd"))
            << QStringLiteral("  %1 / %2 / %3\n")
                   .arg(day.openedOrSeen)
                   .arg(day.dismissed)
                   .arg(day.waiting);
    }
    // True when the loop above skipped every day, and also when there are no days at all, so the
    // section does not end up empty.
    if (std::all_of(stats.days.begin(), stats.days.end(),
                    [](const DayOutcomes& day) { return day.total() == 0; })) {
        out << "  No links in the last " << kDaysShown << " days.\n";
    }
}

}  // namespace

int statsCommand(StoreHandle& store, const QStringList& args, QTextStream& out, QTextStream& err) {
    // The result of findCommand is dereferenced at once, so the command table must keep its
    // "stats" entry.
    const auto read = Arguments::read(*findCommand(QStringLiteral("stats")), args, err);
    if (!read) {
        return 2;
    }
    if (!read->operands().isEmpty()) {
        return usageError(
            err,
            QStringLiteral("stats takes no operands, not \"%1\"").arg(read->operands().front()));
    }
    const LinkStats stats = countLinkStats(store.database(), Clock::now());
    if (read->has("--json")) {
        out << QJsonDocument(statsToJson(stats)).toJson(QJsonDocument::Indented);
    } else {
        printStats(out, stats);
    }
    return 0;
}

}  // namespace fw::cli
