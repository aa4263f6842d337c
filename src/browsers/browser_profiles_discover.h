#pragma once

#include "browsers/browser.h"

#include <optional>

namespace fw {

// Finds the "profiles.ini" of a Firefox-family browser.
class DefaultFirefoxProfilePathResolver {
public:
    virtual ~DefaultFirefoxProfilePathResolver() = default;
    // `profilesDirectory`/`profilesFile`, when both are set and the file exists.
    virtual std::optional<QString> resolveProfilesIni(const Browser& browser) const;
};

// Falls back to `profilesFile` beside the browser's program.
class ExecutableFirefoxProfilePathResolver : public DefaultFirefoxProfilePathResolver {
public:
    std::optional<QString> resolveProfilesIni(const Browser& browser) const override;
};

// Appends the profiles listed in the browser's "Local State" (profiles_order, in that order,
// each key once). Does nothing unless `profilesFile` is "Local State" and the file exists (a
// browser that was never started has none). A profile with a malformed field is skipped with a
// console line. Throws on an unreadable or malformed file, or one that is not a regular file
// of this user within the size cap; profiles appended before the error stay.
void getBrowserProfilesForGoogleChrome(Browser& browser);

// Appends the "Profile…" sections of the browser's "profiles.ini", in file order, each with
// its absolute profile folder as the key; a section of a profile group ("StoreID") stands for
// all the group's profiles (readFirefoxProfileGroup), or for itself when the group's store
// cannot be read. Each folder is listed once, followed by the containers of its
// "containers.json". The default is the profile a plain start opens: the installation's
// default ("Install…" sections), else the "Default=1" section. Does nothing unless
// `profilesFile` is "profiles.ini" and the file is found. A profile whose path could pass for
// an option, or whose relative path leaves the profiles folder, is skipped with a console line,
// and so are unreadable stores and containers files. Throws like the above.
void getBrowserProfilesForFirefox(Browser& browser);

// The name of a container's target: "Work \u2013 Banking container".
QString containerTargetName(const QString& profileName, const QString& container);

// The name of a browser's private-window entry.
inline constexpr char kPrivateWindowProfileName[] = "Private window";

// Appends the private-window entry of a browser that has a private-window argument, named
// "Private window", or "Private window (2)", … when a profile already has that name; an entry
// appended before is replaced.
void addPrivateWindowProfile(Browser& browser);

// Both of the above, each error caught and written as one console line, then the private
// window.
void discoverBrowserProfiles(Browser& browser);

}  // namespace fw
