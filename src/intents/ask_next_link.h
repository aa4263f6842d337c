#pragma once

#include "core/clock.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace fw {

// "Ask me next time": new links open the "Open Link" window whatever the rules say, either the
// next one only or every one until a moment; then routing returns to the rules. Kept by the
// main instance in memory only, set from its tray menu or by `forkwisectl ask` over the
// instance socket, and shown by the tray while it is on.
class AskNextLink : public QObject {
    Q_OBJECT
public:
    struct State {
        bool nextLink = false;        // the next new link is asked about
        std::optional<Micros> until;  // every new link before this moment is asked about

        bool on() const { return nextLink || until.has_value(); }
        bool operator==(const State&) const = default;
    };

    explicit AskNextLink(QObject* parent = nullptr);

    // Each replaces what was asked before.
    void askNext();
    // Every link from now until `until`; a moment not after now turns asking off.
    void askUntil(Micros until);
    void stop();

    // What is asked now; a period that has ended reads as off.
    State state() const;
    // Whether a new link arriving now is asked about, when `alreadyAsked` links of the same
    // arrival were: the next link is one link only.
    bool asks(int alreadyAsked) const;
    // The next link was asked about: asking for one link ends (a period goes on).
    void asked();

    // "Asking where to open the next link" and the like, for the tray; empty while off.
    QString description() const;

signals:
    // After every change of state(), a period ending by itself included.
    void changed();

private:
    void setState(State state);
    void armExpiry();

    State m_state;
    QTimer m_expiry;
};

// What `forkwisectl ask` asks the running instance to do.
struct AskRequest {
    enum class Kind { next, period, off };
    Kind kind = Kind::next;
    Micros duration = 0;  // for `period`: from the moment the instance receives it
};

// {"method":"askNextLink","args":{"mode":"next"|"period"|"off","seconds":N}}, as the instance
// socket carries it.
inline constexpr auto kAskNextLinkMethod = "askNextLink";
QJsonObject askRequestMessage(const AskRequest& request);
// Nothing, with `error` set, for a message that is not a well-formed request.
std::optional<AskRequest> parseAskRequest(const QJsonObject& message, QString* error);
// Does what `request` asks, counting a period from now.
void applyAskRequest(AskNextLink& ask, const AskRequest& request);

}  // namespace fw
