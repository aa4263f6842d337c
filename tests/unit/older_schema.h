#pragma once

namespace fw::test {

// Takes a store of the current schema back to version 7: no word index of the links and no
// index of their last actions.
inline constexpr const char* kWithoutLinkSearch =
    "DROP TRIGGER URLIntentSearch_insert; DROP TRIGGER URLIntentSearch_delete; "
    "DROP TRIGGER URLIntentSearch_update; DROP TABLE URLIntentSearch; "
    "DROP INDEX URLIntent_status_lastAction; PRAGMA user_version = 7; ";

}  // namespace fw::test
