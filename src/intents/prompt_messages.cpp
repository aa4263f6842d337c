/*
 * Builds and reads the messages that pass between the main instance and an "Open Link" window: the
 * start arguments, the waiting count and the user's choice. Each builder sits next to a parser for
 * the same layout, so a change to one side needs the same change on the other. The parsers check
 * the members they depend on before they return, and hand back either a filled struct or nothing.
 * No state is kept between calls.
 */
#include "intents/prompt_messages.h"

#include "intents/link_intake.h"

#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace fw {

namespace {

// A missing key and a JSON null both count as absent and leave the flag alone. The flag is set but
// not cleared here, so several calls can share one variable that is tested once after the last.
std::optional<QString> optionalText(const QJsonObject& object, QStringView key, bool* wrongType) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        *wrongType = true;
        return std::nullopt;
    }
    return value.toString();
}

// T appears in no parameter, so callers have to name it, as in fail<PromptStart>. A null `error`
// is allowed and only drops the text.
template <typename T>
std::optional<T> fail(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
    return std::nullopt;
}

}  // namespace

QStringList promptArguments(const PromptStart& start) {
    QJsonObject object{{QStringLiteral("url"), start.url}};
    if (start.browserName) {
        object.insert(QStringLiteral("browserName"), *start.browserName);
    }
    if (start.profileName) {
        object.insert(QStringLiteral("profileName"), *start.profileName);
    }
    // The parser starts from 0, so the first place needs no member.
    if (start.cascade > 0) {
        object.insert(QStringLiteral("cascade"), start.cascade);
    }
    return {QString::fromLatin1(kPromptWindowMarker), QString::number(start.windowId),
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))};
}

// Compact JSON holds no raw line break, so the newline added here is the only one and marks the
// end of the message. A count of 3 becomes {"waiting":3} and a newline.
QByteArray promptWaitingMessage(int waiting) {
    return QJsonDocument(QJsonObject{{QStringLiteral("waiting"), waiting}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

std::optional<int> parsePromptWaitingMessage(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    // The fallback of -1 covers a missing member, a value that is no number and a fraction, so the
    // one test for a negative count refuses them all.
    const int waiting = document.object().value(u"waiting").toInt(-1);
    if (!document.isObject() || waiting < 0) {
        return std::nullopt;
    }
    return waiting;
}

std::optional<PromptStart> parsePromptArguments(const QStringList& args, QString* error,
                                                bool* ordinaryStart) {
    if (ordinaryStart) {
        *ordinaryStart = false;
    }
    // The size is tested first because args[0] must not be read from an empty list.
    if (args.size() < 2 || args.size() > 3 || args[0] != QLatin1String(kPromptWindowMarker)) {
        return fail<PromptStart>(
            error, QStringLiteral("expected: multi_window <window id> <JSON object>"));
    }
    // Digits only: toInt() would also take a sign and surrounding blanks.
    const QString& idText = args[1];
    // Ten digits are enough for 2147483647 and cannot overflow a qlonglong. 9999999999 passes here
    // and is refused by the range test below.
    bool isNumber =
        !idText.isEmpty() && idText.size() <= 10 &&
        std::all_of(idText.cbegin(), idText.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Text that is no number becomes 0, which the range test refuses with the same message.
    const qlonglong id = isNumber ? idText.toLongLong() : 0;
    if (id < 1 || id > std::numeric_limits<int>::max()) {
        return fail<PromptStart>(error, QStringLiteral("the window id is not a positive number"));
    }
    // No argument, or an empty one, stands for the empty object.
    QJsonObject object;
    if (args.size() == 3 && !args[2].isEmpty()) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(args[2].toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            return fail<PromptStart>(error,
                                     QStringLiteral("the window's argument is not a JSON object"));
        }
        object = document.object();
    }
    bool wrongType = false;
    PromptStart start;
    start.windowId = static_cast<int>(id);
    const std::optional<QString> url = optionalText(object, u"url", &wrongType);
    start.browserName = optionalText(object, u"browserName", &wrongType);
    start.profileName = optionalText(object, u"profileName", &wrongType);
    // This has to come before the test for a missing "url": a "url" of the wrong type also reads
    // as nothing and would otherwise pass for an ordinary start.
    if (wrongType) {
        return fail<PromptStart>(error,
                                 QStringLiteral("a member of the window's argument is not a text"));
    }
    // Only where the window goes: a place that is not a small whole number is the first one.
    const QJsonValue cascade = object.value(u"cascade");
    // A fraction such as 2.5 or a number beyond int makes toInt() return -1, so `cascade` keeps
    // its 0 and the start still succeeds.
    if (cascade.isDouble() && cascade.toInt(-1) >= 0) {
        start.cascade = cascade.toInt();
    }
    // An ordinary start also returns nothing and sets `error`; only the flag tells it from a
    // malformed one.
    if (!url) {
        if (ordinaryStart) {
            *ordinaryStart = true;
        }
        return fail<PromptStart>(error, QStringLiteral("the window's argument names no \"url\""));
    }
    if (!isAcceptableLink(*url)) {
        return fail<PromptStart>(error, QStringLiteral("the window's \"url\" is not a link"));
    }
    start.url = *url;
    return start;
}

namespace {

QString kindText(PromptResult::Kind kind) {
    switch (kind) {
        case PromptResult::Kind::open:
            return QStringLiteral("open");
        case PromptResult::Kind::snooze:
            return QStringLiteral("snooze");
        case PromptResult::Kind::dismiss:
            return QStringLiteral("dismiss");
    }
    return {};
}

}  // namespace

QJsonObject promptResultMessage(const PromptResult& result) {
    QJsonObject args{{QStringLiteral("result"), kindText(result.kind)},
                     {QStringLiteral("url"), result.url},
                     {QStringLiteral("windowId"), result.windowId}};
    if (result.kind == PromptResult::Kind::open) {
        args.insert(QStringLiteral("browserName"), result.browserName);
        if (result.profileName) {
            args.insert(QStringLiteral("profileName"), *result.profileName);
        }
        // Left out when false, which is how the parser reads a missing member.
        if (result.always) {
            args.insert(QStringLiteral("always"), true);
        }
    }
    return {{QStringLiteral("method"), QStringLiteral("promptResult")},
            {QStringLiteral("args"), args}};
}

std::optional<PromptResult> parsePromptResult(const QJsonObject& message, QString* error) {
    // Missing or mistyped "args" give an empty object, which then fails as an unknown "result".
    // The "method" member is not looked at here.
    const QJsonObject args = message.value(u"args").toObject();
    const QString result = args.value(u"result").toString();
    PromptResult parsed;
    if (result == u"open") {
        parsed.kind = PromptResult::Kind::open;
    } else if (result == u"snooze") {
        parsed.kind = PromptResult::Kind::snooze;
    } else if (result == u"dismiss") {
        parsed.kind = PromptResult::Kind::dismiss;
    } else {
        return fail<PromptResult>(error, QStringLiteral("no known \"result\""));
    }
    const QJsonValue url = args.value(u"url");
    if (!url.isString()) {
        return fail<PromptResult>(error, QStringLiteral("no \"url\" text"));
    }
    parsed.url = url.toString();
    const QJsonValue windowId = args.value(u"windowId");
    // The range is tested before the casts because converting a double outside int's range is
    // undefined. 7.5 is cast to 7, differs from it and is refused.
    const double id = windowId.toDouble();
    if (!windowId.isDouble() || id < 1 || id > std::numeric_limits<int>::max() ||
        id != static_cast<double>(static_cast<int>(id))) {
        return fail<PromptResult>(error, QStringLiteral("no \"windowId\" number"));
    }
    parsed.windowId = static_cast<int>(id);
    // For a snooze or a dismissal these members are ignored and keep their defaults.
    if (parsed.kind == PromptResult::Kind::open) {
        bool wrongType = false;
        const std::optional<QString> browser = optionalText(args, u"browserName", &wrongType);
        parsed.profileName = optionalText(args, u"profileName", &wrongType);
        // A profile of the wrong type also ends here, while an absent profile is accepted.
        if (wrongType || !browser || browser->isEmpty()) {
            return fail<PromptResult>(error, QStringLiteral("no \"browserName\" text"));
        }
        parsed.browserName = *browser;
        parsed.always = args.value(u"always").toBool(false);
    }
    return parsed;
}

}  // namespace fw
