/*
 * Keeps the watcher's tree of connections, their shares and each share's open files, and merges
 * one listing into the tree kept from earlier ones. Items are found by their comment text,
 * compared without case, and sorted lists are searched by halving. FindMyList marks the items that
 * are still present in a new listing, DeleteSpec drops the marked or unmarked ones, and AddSpec
 * inserts copies of new items marked as new. The connection helpers then report first shares and
 * files once per connection, cut the tree to its limits and print it as indented lines.
 */
#include "SharewickItems.h"

#include "DNSUnit.h"

#include <QFileInfo>

namespace {

// One order for sorting, searching and matching, so FindItem's halving agrees with Sort.
int compareComments(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); }

} // namespace

// Only the fields common to every item; the subclasses copy their own fields after this.
void TCommon::Assign(const TCommon &source)
{
    TimeText = source.TimeText;
    Marked = source.Marked;
}

// index is a hint. It is accepted without a search only when it points at the first item equal to
// text, that is, when the item before it sorts lower. Otherwise index is set to the lower bound,
// the place where text would be inserted, whether it is found or not. The list must already be in
// Sort's order.
bool TMyList::FindItem(const QString &text, int &index) const
{
    const int n = Count();
    if (index >= 0 && index < n && compareComments(Item(index)->GetComment(), text) == 0 &&
        (index == 0 || compareComments(Item(index - 1)->GetComment(), text) < 0))
        return true;
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compareComments(Item(mid)->GetComment(), text) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < n && compareComments(Item(lo)->GetComment(), text) == 0;
}

int TMyList::find(const QString &text) const
{
    if (KeptSorted()) {
        int index = 0;
        // A hint of 0 answers a match at the head at once, since index 0 passes the check for the
        // item before it.
        return FindItem(text, index) ? index : -1;
    }
    // File lists keep the server's order: searched one by one.
    for (int i = 0; i < Count(); ++i) {
        if (compareComments(Item(i)->GetComment(), text) == 0)
            return i;
    }
    return -1;
}

void TMyList::Sort()
{
    // Unsorted lists are left as they are, and their children are not sorted either.
    if (!KeptSorted())
        return;
    items_.StableSort(
        [](const TCommon &a, const TCommon &b) { return compareComments(a.GetComment(), b.GetComment()) < 0; });
    for (TCommon *item : items_) {
        if (TMyList *children = item->Children())
            children->Sort();
    }
}

// An item counts as present when other holds an item with the same comment. Its children are then
// matched against that item's children, and the children of an item that is gone are all marked
// absent.
void TMyList::FindMyList(const TMyList &other)
{
    for (TCommon *item : items_) {
        const int at = other.find(item->GetComment());
        item->Present = at >= 0;
        TMyList *children = item->Children();
        if (!children)
            continue;
        if (at >= 0)
            children->FindMyList(*other.Item(at)->Children());
        else
            children->ClearSelected();
    }
}

void TMyList::ClearSelected()
{
    for (TCommon *item : items_) {
        item->Present = false;
        if (TMyList *children = item->Children())
            children->ClearSelected();
    }
}

// Searches the whole tree, children included, for any item whose Present equals flag.
bool TMyList::ExistsSelected(bool flag) const
{
    for (TCommon *item : items_) {
        if (item->Present == flag)
            return true;
        if (TMyList *children = item->Children(); children && children->ExistsSelected(flag))
            return true;
    }
    return false;
}

// Walks backwards so that a deletion does not move the items still to be visited. Children are
// trimmed first, so a parent is kept while any of its children survive.
void TMyList::DeleteSpec(bool flag)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TCommon *item = Item(i);
        TMyList *children = item->Children();
        if (children)
            children->DeleteSpec(flag);
        if (item->Present == flag && (!children || children->Count() == 0))
            Delete(i);
    }
}

// Only the first count items are searched for a match with Compare. New copies are marked and
// inserted at p. Because each insertion pushes the searched items one place down, w moves with
// them. For example, with [A,B], count 2 and source [C,A]: C is not found, so it is inserted at 0,
// giving [C,A,B] with p=1 and w=2; A is then found at 1. Returns true when anything was inserted
// at any depth.
bool TMyList::AddSpec(const TMyList &source, int count)
{
    bool changed = false;
    int p = 0;
    int w = count - 1;
    for (int s = 0; s < source.Count(); ++s) {
        const TCommon *src = source.Item(s);
        int found = -1;
        for (int i = p; i <= w && i < Count(); ++i) {
            if (Item(i)->Compare(*src)) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            std::unique_ptr<TCommon> copy = src->NewCopy();
            copy->Marked = true;
            InsertItem(p, std::move(copy));
            found = p;
            ++p;
            ++w;
            changed = true;
        }
        const TMyList *from = src->Children();
        if (from && from->Count() > 0) {
            TCommon *target = Item(found);
            TMyList *into = target->Children();
            // Children are merged with their whole list as the search window. A parent is marked
            // when anything new arrives below it.
            if (into->AddSpec(*from, into->Count())) {
                target->Marked = true;
                changed = true;
            }
        }
    }
    return changed;
}

void TMyList::UpdateTime(const QString &timeText)
{
    for (TCommon *item : items_) {
        item->TimeText = timeText;
        if (TMyList *children = item->Children())
            children->UpdateTime(timeText);
    }
}

std::unique_ptr<TCommon> TFileInfo::NewCopy() const
{
    auto copy = std::make_unique<TFileInfo>();
    copy->Assign(*this);
    return copy;
}

void TFileInfo::Assign(const TCommon &source)
{
    TCommon::Assign(source);
    // Type-specific fields are copied only when source is of the same type; otherwise only the
    // common fields change.
    if (const auto *f = dynamic_cast<const TFileInfo *>(&source)) {
        Path = f->Path;
        Permission = f->Permission;
    }
}

std::unique_ptr<TCommon> TShare::NewCopy() const
{
    auto copy = std::make_unique<TShare>();
    copy->Assign(*this);
    return copy;
}

void TShare::Assign(const TCommon &source)
{
    TCommon::Assign(source);
    if (const auto *s = dynamic_cast<const TShare *>(&source)) {
        Path = s->Path;
        Name = s->Name;
    }
}

std::unique_ptr<TCommon> TConnection::NewCopy() const
{
    auto copy = std::make_unique<TConnection>();
    copy->Assign(*this);
    return copy;
}

void TConnection::Assign(const TCommon &source)
{
    TCommon::Assign(source);
    if (const auto *c = dynamic_cast<const TConnection *>(&source)) {
        Key = c->Key;
        Computer = c->Computer;
        User = c->User;
        IP = c->IP;
        OS = c->OS;
    }
}

// Items match by computer and user alone, so one client is one connection in AddSpec whatever its
// key, IP or OS.
bool TConnection::Compare(const TCommon &other) const
{
    const auto *c = dynamic_cast<const TConnection *>(&other);
    return c && c->Computer == Computer && c->User == User;
}

// The text that connections are sorted and found by.
QString TConnection::GetComment() const { return Computer + QStringLiteral(" (") + User + QLatin1Char(')'); }

bool TConnection::FilesExists() const
{
    for (int s = 0; s < Shares->Count(); ++s) {
        const TFiles &files = *Shares->Get(s)->Files;
        for (int f = 0; f < files.Count(); ++f) {
            // Whether a path is a directory is checked on this computer's file system. A path that
            // does not exist here is not a directory, so it counts as a file.
            if (!QFileInfo(files.Get(f)->Path).isDir())
                return true;
        }
    }
    return false;
}

bool TConnections::NewConnectionsExists() const
{
    for (int i = 0; i < Count(); ++i) {
        if (!Get(i)->Present)
            return true;
    }
    return false;
}

bool TConnections::NewSharesExists() const
{
    for (int i = 0; i < Count(); ++i) {
        const TShares &shares = *Get(i)->Shares;
        for (int s = 0; s < shares.Count(); ++s) {
            if (!shares.Get(s)->Present)
                return true;
        }
    }
    return false;
}

bool TConnections::FilesExists() const
{
    for (int i = 0; i < Count(); ++i) {
        if (Get(i)->FilesExists())
            return true;
    }
    return false;
}

// Reports each connection's first share only once: the flag stays set after it has been reported.
bool TConnections::FirstShareExists()
{
    bool any = false;
    for (int i = 0; i < Count(); ++i) {
        TConnection *c = Get(i);
        if (!c->FirstShareNotified && c->Shares->Count() > 0) {
            c->FirstShareNotified = true;
            any = true;
        }
    }
    return any;
}

bool TConnections::FirstFileExists()
{
    bool any = false;
    for (int i = 0; i < Count(); ++i) {
        TConnection *c = Get(i);
        if (!c->FirstFileNotified && c->FilesExists()) {
            c->FirstFileNotified = true;
            any = true;
        }
    }
    return any;
}

// Keeps the first entries and drops the rest from the end. A negative limit counts as 0, so
// everything is removed.
void TConnections::CheckLimit(int connections, int files)
{
    while (Count() > qMax(0, connections))
        Delete(Count() - 1);
    for (int i = 0; i < Count(); ++i) {
        TShares &shares = *Get(i)->Shares;
        for (int s = 0; s < shares.Count(); ++s) {
            TFiles &list = *shares.Get(s)->Files;
            while (list.Count() > qMax(0, files))
                list.Delete(list.Count() - 1);
        }
    }
}

void TConnections::DeleteWidthoutFiles()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (!Get(i)->FilesExists())
            Delete(i);
    }
}

// Only connections that have no IP yet take the value from DNSUnit::DifferedGet; IPs already set
// are kept.
void TConnections::OnIPDetermined()
{
    for (int i = 0; i < Count(); ++i) {
        TConnection *c = Get(i);
        if (c->IP.isEmpty())
            c->IP = DNSUnit::DifferedGet(c->Computer);
    }
}

// One line per connection; its share names are indented one space and each share's file paths two
// spaces.
QStringList TConnections::TreeLines() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i) {
        const TConnection *c = Get(i);
        out << c->GetComment();
        for (int s = 0; s < c->Shares->Count(); ++s) {
            const TShare *share = c->Shares->Get(s);
            out << QStringLiteral(" ") + share->Name;
            for (int f = 0; f < share->Files->Count(); ++f)
                out << QStringLiteral("  ") + share->Files->Get(f)->Path;
        }
    }
    return out;
}
