#pragma once
// Facts the administrator keeps about computers beside what collection finds:
// field definitions (TICPEditor), grouped into the computer parameters, the
// user parameters and any number of journals (TICPEditors), and the values a
// computer holds for them (TICPValue). Definitions live in "Inventory.ini",
// values in each computer's file; a value names its definition by ID and a
// List value names its entry by ID, so IDs must never be handed out twice.
//
// Everything here belongs to the main thread.
#include "Join.h"
#include "OwnedList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TMyIniFile;
class TInventoryData;

namespace ICPValuesUnit {

// The next ID of the run: one above the last one handed out or stored.
int NextID();
// Makes every later NextID lie above id: called for each ID read from a file,
// so that a definition made now never takes an ID a stored value refers to.
void KeepIDsAbove(int id);
// The highest ID handed out or stored so far: saved as the high-water mark so
// that an ID freed by deleting the newest definition is not handed out again.
int LastID();
// Back to the start of a run (the first NextID is 1).
void ResetIDs();
// Once the counter has reached the largest integer, NextID hands out the
// smallest positive ID this source does not list (the inventory settings'
// InventoryConfigUnit::UsedIDs); the core's wiring installs it.
extern TJoin<std::vector<int>()> UsedIDsSource;

} // namespace ICPValuesUnit

// How a field's value is kept and shown.
enum TICPType : quint8 {
    icpString = 0,
    icpList = 1,
    icpText = 2,
    icpInteger = 3,
    icpReal = 4,
    icpDate = 5,
    icpFile = 6,
    icpPicture = 7,
};

// One allowed value of a List field.
struct TListRecord {
    int ID = 0;
    QString Text;
};

class TListRecords : public TOwnedList<TListRecord> {
public:
    void Assign(const TListRecords &source);
    // Appends an entry with a fresh ID; its index.
    int AddNew(const QString &text);
    int GetItemIndexByID(int id) const;
    // "[<ID>]<Text>" per entry.
    QStringList ToStringList() const;
    // Replaces the entries by those lines that begin with "[" and close the
    // bracket at their third character or later around a non-zero number;
    // the rest of the line is the text.
    void FromStringList(const QStringList &lines);
};

// The definition of one field.
class TICPEditor {
public:
    // Takes a fresh ID.
    TICPEditor();

    int ID;
    QString Caption;
    quint8 Type = icpString;
    // The entries of a List field.
    TListRecords List;
    // Lines shown for a Text field.
    int Height = 3;
    // Decimals of a Real field.
    int Precision = 2;
    // File-dialog filter of a File field: one "Description (patterns)" per
    // line.
    QString Filter;

    void Assign(const TICPEditor &source);
    // A copy with the same ID.
    std::unique_ptr<TICPEditor> NewCopy() const;
    // Section <prefix><index>: "ID", "Caption", "Type", then only the key of
    // its type ("List", "Height", "Precision" or "Filter").
    void Save(TMyIniFile &ini, const QString &prefix, int index) const;
    // Reads the current section, the current values being the defaults.
    void Load(const TMyIniFile &ini);

private:
    struct TCopy {};
    explicit TICPEditor(TCopy) : ID(0) {}
};

// A group of field definitions: one of the two parameter groups, or a journal.
class TICPEditors : public TOwnedList<TICPEditor> {
public:
    // Takes a fresh ID.
    TICPEditors();

    int ID;
    QString Name;
    // Image of the journal in the inventory window.
    int Icon = 27;
    // The journal's branch is expanded in the inventory window.
    bool Opened = true;

    void Assign(const TICPEditors &source);
    std::unique_ptr<TICPEditors> NewCopy() const;
    TICPEditor *FindByID(int id) const;
    // Every field as a section <prefix><i>, i = 0, 1, ...
    void SaveFields(TMyIniFile &ini, const QString &prefix) const;
    // Appends a field per section <prefix><i> until the first missing one.
    void LoadFields(TMyIniFile &ini, const QString &prefix);
    // A journal: [ICPJournal<index>] with "ID", "Name", "Icon", "Opened" and
    // its fields as [ICPJournalItem<index>_<i>].
    void Save(TMyIniFile &ini, int index) const;
    // False when there is no [ICPJournal<index>]. A journal stored by another
    // version of the program has its old image numbers mapped to today's.
    bool Load(TMyIniFile &ini, int index, bool otherVersion = false);

private:
    struct TCopy {};
    explicit TICPEditors(TCopy) : ID(0) {}
};

class TJournals : public TOwnedList<TICPEditors> {
public:
    TICPEditors *FindByID(int id) const;
};

// The value of one field.
class TICPValue {
public:
    // The definition; set by TICPValues::Synchronize, not owned.
    TICPEditor *Editor = nullptr;
    int EditorID = -1;
    // As stored: see TICPType.
    QString Value;
    // The record whose Modified flag an edit sets; not owned.
    TInventoryData *Owner = nullptr;

    // The value as shown: a List entry's text, numbers and dates in the
    // locale, the rest as stored.
    QString GetAsStr() const;
    // GetAsStr on one line: CRs dropped, LFs as blanks.
    QString GetAsLine() const;
    void FillList(QStringList &lines) const;
};

// The values of one computer, one user or one journal record.
class TICPValues : public TOwnedList<TICPValue> {
public:
    // The user's name or the record's title.
    QString Name;
    // The journal of a record; -1 when new.
    int JournalID = -1;

    TICPValue *FindByEditorID(int id) const;
    // Aligns the values with a group of definitions: values without a
    // definition go, a definition without a value gets an empty one, one
    // value per definition stays, and the values take the definitions'
    // order.
    void Synchronize(const TICPEditors &editors);
    // Sets every value's owner record.
    void SetOwner(TInventoryData *owner);
};

// The users, or the journal records, of one computer.
using TICPListOfValues = TOwnedList<TICPValues>;

namespace ICPValuesUnit {

// "Text Files (*.txt)" lines to the file dialog's "Text Files (*.txt)|*.txt|"
// form; lines without a description or a pattern in brackets are left out.
QString MyStrToFilter(const QString &text);
// A web address or an e-mail address.
bool CanOpen(const QString &text);

} // namespace ICPValuesUnit
