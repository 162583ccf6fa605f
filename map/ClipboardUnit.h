#pragma once
// Cut, copy and paste of map objects (devices, lines, labels) within the
// program: a program-wide list of object copies, not the system clipboard.
// Copies can be pasted into the same map or any other open map, any number
// of times; pasted devices keep their bindings to one another, re-linked by
// ID.
class TGrObject;

namespace ClipboardUnit {

// Frees every copy.
void ClearClipboard();
// Puts copies of the current map's selected objects, in map order and not
// selected, on the clipboard; with nothing selected the clipboard is
// emptied. A copy (not a cut) lies 10 pixels right of and below the
// original, so that pasting it into the same map shows both. Removing the
// objects of a cut is the caller's.
void CopyToClipboard(bool cut);
// Adds a copy of every object on the clipboard to the current map, selected
// and alone in the selection. A device whose ID the map already uses gets a
// new one; bindings between pasted devices follow the new IDs; a binding to
// a device that was not copied is kept only when pasting into the map it
// was copied from, where that device still is. One undo step.
void PasteFromClipboard();
bool CanPaste();
// The copies, in the order they were taken.
int Count();
const TGrObject *Get(int index);

// Shutdown: frees the copies.
void Destroy();

} // namespace ClipboardUnit
