#pragma once
// The list box of TCfgObject records on the options dialog's list pages and
// the routines its buttons call.
#include "CfgObjectUnit.h"
#include "OwnedList.h"

#include <QListWidget>
#include <memory>
#include <vector>

class QWidget;

// A list box whose entries each carry one owned record. Entries must be
// added and removed through the routines below (not through QListWidget's
// own item calls), so that entries and records stay in step.
class TCfgListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TCfgListBox(QWidget *parent = nullptr);
    ~TCfgListBox() override;

    int Count() const { return records_.Count(); }
    // The record of entry index, or nullptr outside the list.
    TCfgObject *Record(int index) const { return records_.Get(index); }
    template <class T> T *RecordAs(int index) const { return dynamic_cast<T *>(Record(index)); }
    // The record of the selected entry, or nullptr.
    TCfgObject *Selected() const { return Record(currentRow()); }

    // Appends an entry for the record (text GetComment) without selecting it;
    // pages fill the list this way from the stored records.
    void Append(std::unique_ptr<TCfgObject> record);
    // Hands every record back in list order and empties the list; pages use it
    // to keep the edited records when the dialog is confirmed.
    std::vector<std::unique_ptr<TCfgObject>> TakeRecords();

private:
    friend bool CfgListDelete(TCfgListBox &list);
    friend void CfgListMove(TCfgListBox &list, int delta);
    friend void CfgListFreeItems(TCfgListBox &list);

    TOwnedList<TCfgObject> records_;
};

// Runs Configure on a new record. On OK the record is appended to the list
// (which owns it from then on) and selected; on Cancel it is freed and the
// list stays as it was. The record travels as a unique_ptr so that neither
// outcome can leak or double-free it.
bool AddToList(std::unique_ptr<TCfgObject> record, TCfgListBox &list);
// Configures the selected record; on OK its entry text becomes the new
// GetComment and True is returned. Nothing selected, or Cancel: False and no
// change.
bool CfgListEdit(TCfgListBox &list);
// Asks "DeleteFromTheList" about the selected record; on Yes frees it, removes
// its entry and selects the entry now at the same position (the one before
// it when the last was deleted, none when the list is empty).
bool CfgListDelete(TCfgListBox &list);
// Exchanges the selected entry with the one delta places away and keeps it
// selected. A move past either end does nothing.
void CfgListMove(TCfgListBox &list, int delta);
inline void CfgListMoveUp(TCfgListBox &list) { CfgListMove(list, -1); }
inline void CfgListMoveDown(TCfgListBox &list) { CfgListMove(list, +1); }
// Frees every record and its entry.
void CfgListFreeItems(TCfgListBox &list);
// Enables the page's buttons for the selection: Add copy, Edit and Delete
// when an entry is selected; Up (optional) when it is not the first; Down
// (optional) when it is not the last. The list box stays usable whenever it
// holds entries, so that an entry can be selected at all.
void CfgListUpdateButtons(TCfgListBox &list, QWidget *addCopy, QWidget *down, QWidget *up,
                          QWidget *edit, QWidget *del);
