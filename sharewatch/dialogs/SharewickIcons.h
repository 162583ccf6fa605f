#pragma once
// The pictures of the watcher's tree, drawn here so they scale cleanly: a
// client computer, a share (a folder on a network lead), an open file (a
// page) and an open folder.
#include <QIcon>

namespace SharewickIcons {

enum class TKind { Computer, Share, File, Folder };

// 16 and 32 pixel renderings of the picture.
QIcon Icon(TKind kind);
// One rendering at size x size pixels.
QPixmap Picture(TKind kind, int size);

} // namespace SharewickIcons
