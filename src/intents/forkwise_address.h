#pragma once

// The forkwise: address, Forkwise's own way in from inside a browser (a bookmarklet, a page):
//   forkwise:open?url=<percent-encoded link>   the link goes to the rules as if it had been
//                                              clicked in another program
//   forkwise:ask?url=<percent-encoded link>    the "Open Link" window asks where to open it
// Nothing else is one: an address with another action, another field, a fragment, or a link
// the intake would not take is discarded like any other text that is no link.

#include <QString>

#include <optional>

namespace fw {

inline constexpr auto kForkwiseScheme = "forkwise";

struct ForkwiseAddress {
    enum class Action { open, ask };
    Action action = Action::open;
    QString link;  // percent-decoded
};

// Whether `text` is in the forkwise: scheme at all (letter case aside).
bool hasForkwiseScheme(const QString& text);
// The address `text` is; nothing when it is not a well-formed one whose link the intake takes.
std::optional<ForkwiseAddress> parseForkwiseAddress(const QString& text);
// The address of `link` with `action`.
QString forkwiseAddress(ForkwiseAddress::Action action, const QString& link);

// What the intake writes for a received text: a link as it came, the link of a forkwise:open
// address, a forkwise:ask address whole (the controller then asks about its link); nothing
// for a text to discard.
std::optional<QString> intakeText(const QString& text);
// The link to ask about, when an intake text is a forkwise:ask address.
std::optional<QString> linkToAsk(const QString& intakeText);

// "Send to Forkwise": a bookmark whose address sends the page shown to Forkwise's rules.
inline constexpr auto kBookmarklet =
    "javascript:void(location.href='forkwise:open?url='+encodeURIComponent(location.href))";

}  // namespace fw
