/*
 * Builds the JSON form of a link for the command line's --json output. The link's history is
 * turned into an array first and then set into the object under "actions". Each key is present
 * whatever the link holds: a missing value becomes null, so a reader of the output need not test
 * for the key.
 */
#include "cli/json_output.h"

#include <QJsonArray>

namespace fw::cli {

namespace {

// Only a missing text becomes null; an empty one stays "", so the two remain distinct in the
// output.
QJsonValue optionalValue(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The cast selects QJsonValue's 64-bit integer constructor, so a time in microseconds is not
// narrowed to an int.
QJsonValue optionalValue(const std::optional<Micros>& micros) {
    return micros ? QJsonValue(static_cast<qint64>(*micros)) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// The caller supplies the history, as nothing is read from the store here; without entries
// "actions" is an empty array.
QJsonObject intentToJson(const URLIntent& intent, const std::vector<URLIntentAction>& actions) {
    QJsonArray history;
    for (const URLIntentAction& entry : actions) {
        history.append(QJsonObject{
            {QStringLiteral("action"),
             entry.action ? QJsonValue(code(*entry.action)) : QJsonValue()},
            {QStringLiteral("created"), static_cast<qint64>(entry.created)},
            {QStringLiteral("browserName"), optionalValue(entry.browserName)},
            {QStringLiteral("browserProfileName"), optionalValue(entry.browserProfileName)},
            {QStringLiteral("snoozedUntil"), optionalValue(entry.snoozedUntil)},
            {QStringLiteral("snoozeOption"), optionalValue(entry.snoozeOption)},
        });
    }
    // An intent that is not stored has a null id. Missing labels give null, while an empty list of
    // labels gives [].
    return QJsonObject{
        {QStringLiteral("id"), intent.isStored() ? QJsonValue(static_cast<qint64>(intent.id))
                                                 : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("url"), intent.url},
        {QStringLiteral("status"), code(intent.status)},
        {QStringLiteral("created"), static_cast<qint64>(intent.created)},
        {QStringLiteral("lastOpened"), optionalValue(intent.lastOpened)},
        {QStringLiteral("lastDismissed"), optionalValue(intent.lastDismissed)},
        {QStringLiteral("snoozedUntil"), optionalValue(intent.snoozedUntil)},
        {QStringLiteral("labels"), intent.labels
                                       ? QJsonValue(QJsonArray::fromStringList(*intent.labels))
                                       : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("notes"), optionalValue(intent.notes)},
        {QStringLiteral("title"), optionalValue(intent.title)},
        {QStringLiteral("image"), optionalValue(intent.image)},
        {QStringLiteral("description"), optionalValue(intent.description)},
        {QStringLiteral("selectBrowserName"), optionalValue(intent.selectBrowserName)},
        {QStringLiteral("selectBrowserProfileName"),
         optionalValue(intent.selectBrowserProfileName)},
        {QStringLiteral("opener"), optionalValue(intent.opener)},
        {QStringLiteral("actions"), history},
    };
}

}  // namespace fw::cli
