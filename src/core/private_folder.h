#pragma once

#include <QString>

namespace fw {

// Creates `folder` with its missing parents and makes it, and every folder between `own` and
// it, private to this user (0700). `own` is the program's folder inside a shared base folder
// (e.g. ~/.cache/forkwise), which stays as it is above that. False when `folder` cannot be
// created.
bool makePrivateFolders(const QString& own, const QString& folder);

}  // namespace fw
