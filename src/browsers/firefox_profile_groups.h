#pragma once

#include <QString>

#include <vector>

namespace fw {

// One profile of a Firefox profile group, as its store lists it.
struct ProfileGroupMember {
    QString name;
    QString path;  // as stored: relative to the folder of profiles.ini, or absolute
};

// The profiles of the group whose store id is `storeId` (the "StoreID" of a profiles.ini
// section), in the order they were made: the "Profiles" table of "Profile Groups/<id>.sqlite"
// beside profiles.ini in `profilesFolder`. The store is read, never written, and a lock held on
// it is waited on only briefly. Throws, with the store's path and the cause, when the id is not
// a plain file name, the store is missing, not a regular file of this user, locked or not laid
// out that way.
std::vector<ProfileGroupMember> readFirefoxProfileGroup(const QString& profilesFolder,
                                                        const QString& storeId);

}  // namespace fw
