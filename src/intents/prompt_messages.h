#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace fw {

// The first argument of a start that shows only the "Open Link" window for one link.
inline constexpr auto kPromptWindowMarker = "multi_window";

// What the main instance hands to an "Open Link" window: the window's id and the link, with
// the browser and profile the rules chose for it (what "Open Default" uses).
struct PromptStart {
    int windowId = 0;
    QString url;
    std::optional<QString> browserName;
    std::optional<QString> profileName;
    // Its place among the Open Link windows on the screen: 0 for the first, each further one
    // a step down and to the right of the one before.
    int cascade = 0;
};

// The argument list of a prompt start, after the program name: the marker, the decimal window
// id and the JSON object {"url", "browserName", "profileName", "cascade"}.
QStringList promptArguments(const PromptStart& start);

// What the main instance tells an open window, as one line on the window's input: how many
// links found no window while it was open ({"waiting": n}).
QByteArray promptWaitingMessage(int waiting);
// The count of such a line; nothing for any other line.
std::optional<int> parsePromptWaitingMessage(const QByteArray& line);

// Reads a prompt start's arguments (the marker first). Nothing, with `error` set, when the id
// is not a positive decimal number, the third argument is not a JSON object, or its "url" is
// missing, not a text or not a link the program takes in. A well-formed start whose object
// names no "url" (or that has no object, or an empty third argument) shows no window: it is an
// ordinary start, and `ordinaryStart` is set.
std::optional<PromptStart> parsePromptArguments(const QStringList& args, QString* error,
                                                bool* ordinaryStart = nullptr);

// The user's choice in an "Open Link" window.
struct PromptResult {
    enum class Kind { open, snooze, dismiss };
    Kind kind = Kind::open;
    int windowId = 0;
    QString url;
    // For "open": what the link was opened with.
    QString browserName;
    std::optional<QString> profileName;
    // For "open": remember the choice as a rule for the link's site.
    bool always = false;
};

// {"method":"promptResult","args":{"result","url","windowId",...}} as the instance socket
// carries it.
QJsonObject promptResultMessage(const PromptResult& result);
// Nothing, with `error` set, for a message that is not a well-formed prompt result.
std::optional<PromptResult> parsePromptResult(const QJsonObject& message, QString* error);

}  // namespace fw
