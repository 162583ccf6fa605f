#pragma once
// What the object dialogs share: the row of OK, Cancel and Help at their
// foot, labels, translation, the view-only caption, and the way a dialog
// edits a line or label of a map.
#include "LockFormUnit.h"
#include "MapsUnit.h"
#include "QtUiHost.h"

#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;
class TPolyLine;
class TGrLabel;

namespace ObjectDialog {

struct TButtons {
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
};
// Adds Help at the left and OK and Cancel at the right of a new row of the
// layout. OK accepts and Cancel rejects the form; Help opens the topic.
TButtons AddButtons(QDialog *form, QBoxLayout *layout, const QString &helpTopic);

// A label named for translation, its mnemonic leading to buddy.
QLabel *Label(QWidget *parent, const char *name, const char *text, QWidget *buddy);

// Translates the form through the language table, when one is loaded.
void Translate(QWidget *form);
// The caption followed by a blank and "(View only)".
void MarkViewOnly(QWidget *form);

// The open map that holds the line or label; nullptr when none does.
TMap *MapOf(const TPolyLine &line);
TMap *MapOf(const TGrLabel &label);
// Whether the objects of the map may be edited: a map in edit mode, or
// objects on no map at all.
bool CanEdit(const TMap *map);

// The filter of the picture files the map and hints show.
QString PictureFilter();

// The dialog TForm on a record, guarded by the lock; on OK the record is
// changed. True on OK.
template <class TForm, class TObject>
bool Edit(TObject &object)
{
    TForm form(QtUiHostParent());
    form.Load(object);
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.Store(object);
    return true;
}

// The dialog TForm on a line or label: view only unless its map is in edit
// mode, guarded by the lock; on OK the object is changed and an undo step is
// recorded on its map. True on OK.
template <class TForm, class TObject>
bool ConfigureOnMap(TObject &object)
{
    TMap *map = MapOf(object);
    const bool editable = CanEdit(map);
    TForm form(QtUiHostParent());
    form.Load(object, editable);
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted || !editable)
        return false;
    form.Store(object);
    if (map)
        map->OnChanged();
    return true;
}

} // namespace ObjectDialog
