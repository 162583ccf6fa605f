#pragma once
// The watcher's trees: connection (a client computer and user) -> shares it
// uses -> files open in each share. One poll's snapshot, what is connected
// now and the history all have this shape, and the merge is built from the
// list operations below. Main thread only.
#include "OwnedList.h"

#include <QString>
#include <QStringList>
#include <memory>

class TMyList;

class TCommon {
public:
    virtual ~TCommon() = default;

    // When the item was first seen (history).
    QString TimeText;
    // Seconds connected and idle (connections).
    int Time = 0;
    int IdleTime = 0;
    // Matched in the other list during a merge.
    bool Present = false;
    // Changed by the last merge.
    bool Marked = false;

    // The child list, nullptr for files.
    virtual TMyList *Children() const { return nullptr; }
    // A new item of the same class with this one's texts; no children.
    virtual std::unique_ptr<TCommon> NewCopy() const = 0;
    // Copies TimeText, Marked and the class's own texts.
    virtual void Assign(const TCommon &source);
    // The equality the merge uses.
    virtual bool Compare(const TCommon &other) const { return GetComment() == other.GetComment(); }
    // What lists sort and search by.
    virtual QString GetComment() const = 0;
};

// An owning list of items of one class.
class TMyList {
public:
    virtual ~TMyList() = default;

    int Count() const { return items_.Count(); }
    TCommon *Item(int index) const { return items_.Get(index); }
    TCommon *AddItem(std::unique_ptr<TCommon> item) { return items_.Add(std::move(item)); }
    TCommon *InsertItem(int index, std::unique_ptr<TCommon> item) { return items_.Insert(index, std::move(item)); }
    void Delete(int index) { items_.Delete(index); }
    void Clear() { items_.Clear(); }

    // Lists kept sorted by comment; file lists are not.
    virtual bool KeptSorted() const { return true; }

    // Binary search by comment, case ignored, trying index first; index
    // becomes the lowest match or the insertion point.
    bool FindItem(const QString &text, int &index) const;
    // By comment, case ignored, into the children of sorted lists.
    void Sort();
    // Present := an item of the same comment is in other; recursive.
    void FindMyList(const TMyList &other);
    void ClearSelected();
    bool ExistsSelected(bool flag) const;
    // Frees, last to first, each item whose Present equals flag and that has
    // no children left after the same was done below it.
    void DeleteSpec(bool flag);
    // Folds source in: an item equal to a source item is searched among the
    // items from the insertion point up to index count - 1; a new one is
    // inserted, marked, at the insertion point. True when anything was
    // inserted at any level.
    bool AddSpec(const TMyList &source, int count);
    // Stamps every item of the subtree.
    void UpdateTime(const QString &timeText);

private:
    // Index of an item whose comment is text (case ignored), -1 when none.
    int find(const QString &text) const;

    TOwnedList<TCommon> items_;
};

class TFileInfo : public TCommon {
public:
    QString Path;
    int IconIndex = -1;
    int Permission = 0;

    std::unique_ptr<TCommon> NewCopy() const override;
    void Assign(const TCommon &source) override;
    QString GetComment() const override { return Path; }
};

class TFiles : public TMyList {
public:
    bool KeptSorted() const override { return false; }
    TFileInfo *Get(int index) const { return static_cast<TFileInfo *>(Item(index)); }
    TFileInfo *Add(std::unique_ptr<TFileInfo> item) { return static_cast<TFileInfo *>(AddItem(std::move(item))); }
};

class TShare : public TCommon {
public:
    QString Path;
    QString Name;
    // Open files still to be attached while a snapshot is built.
    int OpenCount = 0;
    std::unique_ptr<TFiles> Files = std::make_unique<TFiles>();

    TMyList *Children() const override { return Files.get(); }
    std::unique_ptr<TCommon> NewCopy() const override;
    void Assign(const TCommon &source) override;
    QString GetComment() const override { return Name; }
};

class TShares : public TMyList {
public:
    TShare *Get(int index) const { return static_cast<TShare *>(Item(index)); }
    TShare *Add(std::unique_ptr<TShare> item) { return static_cast<TShare *>(AddItem(std::move(item))); }
};

class TConnection : public TCommon {
public:
    int Key = -1;
    QString Computer;
    QString User;
    QString IP;
    QString OS;
    std::unique_ptr<TShares> Shares = std::make_unique<TShares>();
    bool FirstShareNotified = false;
    bool FirstFileNotified = false;

    TMyList *Children() const override { return Shares.get(); }
    std::unique_ptr<TCommon> NewCopy() const override;
    void Assign(const TCommon &source) override;
    // Same computer and user, letter case counting.
    bool Compare(const TCommon &other) const override;
    QString GetComment() const override;
    // Some share holds an open item that is not a folder.
    bool FilesExists() const;
};

class TConnections : public TMyList {
public:
    TConnection *Get(int index) const { return static_cast<TConnection *>(Item(index)); }
    TConnection *Add(std::unique_ptr<TConnection> item)
    {
        return static_cast<TConnection *>(AddItem(std::move(item)));
    }

    // Any connection / share not matched by the last FindMyList.
    bool NewConnectionsExists() const;
    bool NewSharesExists() const;
    bool FilesExists() const;
    // Sets FirstShareNotified (FirstFileNotified) on each connection not yet
    // flagged that has a share (an open file); true when any was set.
    bool FirstShareExists();
    bool FirstFileExists();
    // At most connections entries, at most files files per share; the
    // oldest (last) go.
    void CheckLimit(int connections, int files);
    void DeleteWidthoutFiles();
    // Fills empty addresses from the name cache.
    void OnIPDetermined();
    // The tree as lines, for logs: a connection's comment, one blank and a
    // share name, two blanks and a file path.
    QStringList TreeLines() const;
};
