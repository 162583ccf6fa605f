/*
 * Keeps a QListWidget and a TOwnedList of TCfgObject records in step, entry i showing the
 * GetComment of record i. Every routine that adds, removes or reorders changes both sides
 * together: AddToList and Append add to the end, CfgListDelete and CfgListMove change both at the
 * same index, and CfgListFreeItems or TakeRecords empties both. CfgListUpdateButtons derives the
 * buttons' enabled states from the current row, so it should run again after each of these.
 */
#include "CfgListUnit.h"

#include "GuardTexts.h"
#include "UiHost.h"

bool AddToList(std::unique_ptr<TCfgObject> record, TCfgListBox &list)
{
    // An unconfigured record or a cancelled dialog leaves the list unchanged; the unique_ptr frees
    // the record on return.
    if (!record || !record->Configure())
        return false; // the record is freed as it goes out of scope
    list.Append(std::move(record));
    list.setCurrentRow(list.Count() - 1);
    return true;
}

TCfgListBox::TCfgListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TCfgListBox::~TCfgListBox()
{
    // Entries go before the records they name.
    clear();
}

void TCfgListBox::Append(std::unique_ptr<TCfgObject> record)
{
    // A null record adds nothing, so no entry is ever left without a record.
    if (!record)
        return;
    addItem(record->GetComment());
    records_.Add(std::move(record));
}

std::vector<std::unique_ptr<TCfgObject>> TCfgListBox::TakeRecords()
{
    // The entries are cleared first, so the list never shows entries whose records it no longer
    // holds.
    clear();
    return records_.TakeAll();
}

bool CfgListEdit(TCfgListBox &list)
{
    const int i = list.currentRow();
    TCfgObject *record = list.Record(i);
    // With no selection, currentRow is -1 and Record returns nullptr, so nothing is configured.
    if (!record || !record->Configure())
        return false;
    list.item(i)->setText(record->GetComment());
    return true;
}

bool CfgListDelete(TCfgListBox &list)
{
    const int i = list.currentRow();
    TCfgObject *record = list.Record(i);
    if (!record)
        return false;
    // The comment is inserted once and not scanned again, so a "%s" inside it
    // stays as written.
    QString question = GuardText("DeleteFromTheList");
    const qsizetype at = question.indexOf(QLatin1String("%s"));
    if (at >= 0)
        question.replace(at, 2, record->GetComment());
    if (!AskYesNo(question))
        return false;
    delete list.takeItem(i);
    list.records_.Delete(i);
    // For example, deleting entry 2 of 3 leaves a count of 2, so entry 1 is selected; deleting
    // entry 0 of 3 selects the new entry 0.
    const int count = list.Count();
    if (count == 0) {
        list.setCurrentRow(-1);
        list.clearSelection();
    } else {
        list.setCurrentRow(i < count ? i : count - 1);
    }
    return true;
}

void CfgListMove(TCfgListBox &list, int delta)
{
    const int i = list.currentRow();
    const int j = i + delta;
    // delta 0 is refused as well, so a record is never exchanged with itself.
    if (i < 0 || i >= list.Count() || j < 0 || j >= list.Count() || delta == 0)
        return;
    list.records_.Exchange(i, j);
    const QString textI = list.item(i)->text();
    list.item(i)->setText(list.item(j)->text());
    list.item(j)->setText(textI);
    list.setCurrentRow(j);
}

void CfgListFreeItems(TCfgListBox &list)
{
    list.clear();
    list.records_.Clear();
}

void CfgListUpdateButtons(TCfgListBox &list, QWidget *addCopy, QWidget *down, QWidget *up,
                          QWidget *edit, QWidget *del)
{
    // A current row past the records counts as no selection.
    const int i = list.currentRow() < list.Count() ? list.currentRow() : -1;
    const bool selected = i >= 0;
    if (addCopy)
        addCopy->setEnabled(selected);
    if (edit)
        edit->setEnabled(selected);
    if (del)
        del->setEnabled(selected);
    if (up)
        up->setEnabled(i >= 1);
    if (down)
        down->setEnabled(selected && i < list.Count() - 1);
    list.setEnabled(list.Count() > 0);
}
