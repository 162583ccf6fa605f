#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

// What another account may do with a folder, judged as the kernel would:
// the service installer asks it for the account the service will run as.
namespace AccountAccess {

// An account's ids, as the service manager would give them.
struct TAccount {
    uid_t Uid = 0;
    std::vector<gid_t> Groups;
};

// The account of a user name; a bare number without an entry is taken too,
// as the service manager takes it.
bool LookUp(const QString &user, TAccount *account);

enum TRight : int { Search = 1, Write = 2 };
enum class TAccess { Allowed, Denied, Unreadable };

// Whether the path's mode bits, or its POSIX access list, give the account
// every right of want; Unreadable when the path cannot be examined.
TAccess Check(const QString &path, const TAccount &account, int want);

// Whether the path lies on a file system mounted read-only.
bool OnReadOnlyMount(const QString &path);

} // namespace AccountAccess
