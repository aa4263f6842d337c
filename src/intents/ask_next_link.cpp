/*
 * Holds what the user wants asked about new links and converts requests for it to and from JSON.
 * Changes go through setState(), which stores the state, re-arms the expiry timer and only then
 * emits changed(). The timer is there to announce the end of a period; state() compares with the
 * clock itself, so its answer is right even when the timer is late. A request is written by
 * askRequestMessage(), read back by parseAskRequest() and carried out by applyAskRequest().
 */
#include "intents/ask_next_link.h"

#include <QJsonValue>

#include <algorithm>
#include <chrono>

namespace fw {

namespace {

// A timer is armed for at most this long and then again: QTimer counts in int milliseconds.
constexpr Micros kLongestWait = kMicrosPerHour;
// The longest period the instance socket carries.
constexpr double kLongestPeriodSeconds = 366.0 * 24 * 3600;

const QString kNextMode = QStringLiteral("next");
const QString kPeriodMode = QStringLiteral("period");
const QString kOffMode = QStringLiteral("off");

}  // namespace

AskNextLink::AskNextLink(QObject* parent) : QObject(parent) {
    m_expiry.setSingleShot(true);
    // One wait lasts an hour at most, so a period of 150 minutes takes waits of 60, 60 and 30. A
    // wait that ends early only arms the next one.
    connect(&m_expiry, &QTimer::timeout, this, [this]() {
        if (m_state.until && Clock::now() >= *m_state.until) {
            setState({});
        } else {
            armExpiry();
        }
    });
}

void AskNextLink::askNext() {
    setState({true, std::nullopt});
}

void AskNextLink::askUntil(Micros until) {
    // A moment equal to now counts as ended, in agreement with the >= in state().
    setState(until > Clock::now() ? State{false, until} : State{});
}

void AskNextLink::stop() {
    setState({});
}

AskNextLink::State AskNextLink::state() const {
    if (m_state.until && Clock::now() >= *m_state.until) {
        return {};
    }
    return m_state;
}

bool AskNextLink::asks(int alreadyAsked) const {
    // A period ignores `alreadyAsked`; a single request answers true for 0 and false from 1 on.
    // Nothing is used up here: the request lasts until asked() is called.
    const State now = state();
    return now.until.has_value() || (now.nextLink && alreadyAsked == 0);
}

void AskNextLink::asked() {
    if (m_state.nextLink) {
        setState({});
    }
}

QString AskNextLink::description() const {
    const State now = state();
    if (now.nextLink) {
        return QStringLiteral("Asking where to open the next link");
    }
    if (now.until) {
        const QDateTime end = toLocalDateTime(*now.until);
        // Days are compared in local time: a period of one hour begun at 23:30 shows its date, as
        // 00:30 alone would be ambiguous.
        const bool today = end.date() == toLocalDateTime(Clock::now()).date();
        return QStringLiteral("Asking where to open every link until ") +
               end.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return {};
}

void AskNextLink::setState(State state) {
    // Compared before the assignment overwrites the old state. The signal comes last, so a slot
    // that reads state() or sets a new one finds state and timer in step.
    const bool differs = state != m_state;
    m_state = state;
    armExpiry();
    if (differs) {
        emit changed();
    }
}

void AskNextLink::armExpiry() {
    if (!m_state.until) {
        m_expiry.stop();
        return;
    }
    // The end may have passed already, so the wait is held at 0 or more. With the rounding, 1 µs
    // left waits 1 ms, and 1001 µs wait 2 ms.
    const Micros left = std::clamp<Micros>(*m_state.until - Clock::now(), 0, kLongestWait);
    // Rounded up, so that the timer never fires just before the end and has to be armed again.
    m_expiry.start(std::chrono::milliseconds((left + 999) / 1000));
}

QJsonObject askRequestMessage(const AskRequest& request) {
    QJsonObject args;
    switch (request.kind) {
        case AskRequest::Kind::next:
            args.insert(QStringLiteral("mode"), kNextMode);
            break;
        // The division drops fractions: 1.5 s is sent as 1.
        case AskRequest::Kind::period: {
            // Whole seconds, as they are read back.
            const qint64 seconds = request.duration / kMicrosPerSecond;
            args.insert(QStringLiteral("mode"), kPeriodMode);
            args.insert(QStringLiteral("seconds"), seconds);
            break;
        }
        case AskRequest::Kind::off:
            args.insert(QStringLiteral("mode"), kOffMode);
            break;
    }
    return {{QStringLiteral("method"), QLatin1String(kAskNextLinkMethod)},
            {QStringLiteral("args"), args}};
}

std::optional<AskRequest> parseAskRequest(const QJsonObject& message, QString* error) {
    const auto fail = [error](const QString& text) -> std::optional<AskRequest> {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    if (message.value(u"method").toString() != QLatin1String(kAskNextLinkMethod)) {
        return fail(QStringLiteral("not an askNextLink message"));
    }
    // A missing or mistyped `args` reads as an empty object and its mode as empty text, which the
    // mode check below refuses.
    const QJsonObject args = message.value(u"args").toObject();
    const QString mode = args.value(u"mode").toString();
    if (mode == kNextMode) {
        return AskRequest{AskRequest::Kind::next, 0};
    }
    if (mode == kOffMode) {
        return AskRequest{AskRequest::Kind::off, 0};
    }
    if (mode != kPeriodMode) {
        return fail(QStringLiteral("askNextLink needs the mode next, period or off"));
    }
    // The lower bound is written as a negated >= so that NaN is refused too. Fractions pass and
    // are cut: 90.7 becomes 90 s.
    const QJsonValue seconds = args.value(u"seconds");
    // Checked before the conversion: a number no Micros holds would make it undefined.
    if (!seconds.isDouble() || !(seconds.toDouble() >= 1.0) ||
        seconds.toDouble() > kLongestPeriodSeconds) {
        return fail(QStringLiteral("askNextLink needs a period of 1 s to 366 days"));
    }
    return AskRequest{AskRequest::Kind::period,
                      static_cast<Micros>(seconds.toDouble()) * kMicrosPerSecond};
}

void applyAskRequest(AskNextLink& ask, const AskRequest& request) {
    switch (request.kind) {
        case AskRequest::Kind::next:
            ask.askNext();
            break;
        case AskRequest::Kind::period:
            // A new period replaces a running one: 30 minutes requested 10 minutes into an hour
            // end 40 minutes after the hour began.
            ask.askUntil(Clock::now() + request.duration);
            break;
        case AskRequest::Kind::off:
            ask.stop();
            break;
    }
}

}  // namespace fw
