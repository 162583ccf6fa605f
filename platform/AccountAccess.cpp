/*
 * Judges whether another account could write to or search a folder, the way the kernel would
 * decide, without switching to that account. LookUp resolves a user name to a uid and its full
 * list of groups. Check runs stat on the path and then hands it to Allows, which reads the POSIX
 * access list or falls back to the mode bits. OnReadOnlyMount covers the case where even allowed
 * writes would fail.
 */
#include "AccountAccess.h"

#include <QFile>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

namespace AccountAccess {

namespace {

// Whether the folder's mode bits, or its POSIX access list, give the account
// every right of want (2 write, 1 search), judged in the kernel's order.
bool Allows(const char *path, const struct stat &st, const TAccount &account, int want)
{
    const auto member = [&account](gid_t gid) {
        return std::find(account.Groups.begin(), account.Groups.end(), gid) != account.Groups.end();
    };
    std::vector<unsigned char> acl;
    // The first call with a null buffer only asks for the size. Without an access list it returns
    // -1, and the mode-bit branch below is taken.
    ssize_t size = ::getxattr(path, "system.posix_acl_access", nullptr, 0);
    if (size > 0) {
        acl.resize(size_t(size));
        size = ::getxattr(path, "system.posix_acl_access", acl.data(), acl.size());
    }
    // Linux stores the list as a 4-byte header followed by 8-byte entries. Any other length is
    // treated as having no list.
    if (size < 4 || (size - 4) % 8 != 0) {
        // For example, with mode 0750 and an account in the owning group, the shift is 3 and the
        // bits are 5, so a want of 3 (write and search) fails.
        const int shift = account.Uid == st.st_uid ? 6 : member(st.st_gid) ? 3 : 0;
        return (int(st.st_mode >> shift) & want) == want;
    }
    enum : int { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
    const auto le16 = [&acl](size_t at) { return int(acl[at]) | int(acl[at + 1]) << 8; };
    const auto le32 = [&acl](size_t at) {
        return quint32(acl[at]) | quint32(acl[at + 1]) << 8 | quint32(acl[at + 2]) << 16 | quint32(acl[at + 3]) << 24;
    };
    int mask = 7, other = 0, named = -1;
    std::vector<int> groups;
    for (size_t at = 4; at < size_t(size); at += 8) {
        const int tag = le16(at), perm = le16(at + 2) & 7;
        const quint32 id = le32(at + 4);
        // An owner match decides at once and the mask does not apply, as in the kernel.
        if (tag == UserObj && account.Uid == st.st_uid)
            return (perm & want) == want;
        if (tag == User && id == account.Uid)
            named = perm;
        else if ((tag == GroupObj && member(st.st_gid)) || (tag == Group && member(gid_t(id))))
            groups.push_back(perm);
        else if (tag == Mask)
            mask = perm;
        else if (tag == Other)
            other = perm;
    }
    // A named user entry is limited by the mask; the group entries and the other entry are then no
    // longer consulted.
    if (named >= 0)
        return (named & mask & want) == want;
    // A matching group entry must grant all of it by itself.
    if (!groups.empty())
        return std::any_of(groups.begin(), groups.end(), [&](int perm) { return (perm & mask & want) == want; });
    // The other entry is not limited by the mask.
    return (other & want) == want;
}

} // namespace

bool LookUp(const QString &user, TAccount *account)
{
    const QByteArray name = user.toLocal8Bit();
    const passwd *pw = ::getpwnam(name.constData());
    if (!pw) {
        // The service manager also takes a bare number without an entry.
        bool number = false;
        // A name without an entry is accepted only if it is a whole number. Only Uid is set then.
        const uint uid = user.toUInt(&number);
        if (!number)
            return false;
        account->Uid = uid_t(uid);
        return true;
    }
    account->Uid = pw->pw_uid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // getgrouplist fails when the buffer is too small and reports the size it needs in count, so
    // the loop grows the buffer past that and retries.
    while (::getgrouplist(name.constData(), pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count) + 64);
        count = int(groups.size());
    }
    groups.resize(size_t(count));
    account->Groups = std::move(groups);
    return true;
}

TAccess Check(const QString &path, const TAccount &account, int want)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link is judged by its target.
    if (::stat(name.constData(), &st) != 0)
        return TAccess::Unreadable;
    return Allows(name.constData(), st, account, want) ? TAccess::Allowed : TAccess::Denied;
}

bool OnReadOnlyMount(const QString &path)
{
    struct statvfs fs {};
    // A path that statvfs cannot examine counts as not read-only.
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

} // namespace AccountAccess
