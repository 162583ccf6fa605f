#pragma once
// The external control interface: other programs of the same user read and
// change device types, maps and devices of the running program. A client
// creates the shared block "QuorvelAPI_<n>" of kBlockSize bytes holding the
// request text, sends the window message APIRequest with wParam n and the
// request code as lParam, and on a result of 1 finds the answer in the block.
// Changes go into the in-memory model only; request kApply redraws the maps,
// records undo snapshots of the maps changed and lets the main window follow.
#include "Join.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace APIUnit {

constexpr qint64 kBlockSize = 10000;
// The answer and its terminating zero fit in the block.
constexpr qint64 kMaxAnswerBytes = kBlockSize - 1;
constexpr int kApply = 23;

// "QuorvelAPI_" + the client number in decimal.
QString BlockName(quint64 client);

// Carries out one request on the model, given the request text. False, with
// nothing changed, when the code is unknown, the text does not have the
// form the code needs, or an object or index is missing; otherwise true and
// *answer holds the answer (empty for requests that answer nothing).
// *answered tells those apart.
bool Execute(int code, const QString &request, QString *answer, bool *answered);

// The window message: opens the client's block, reads the request, carries
// it out and writes the answer. 1 when carried out, else 0 with the block
// as it was (no block, a block of another user or too small, no zero within
// kBlockSize bytes, a client number beyond 32 bits).
qint64 ProcessAPIRequest(quint64 wParam, qint64 lParam);

// True while a modal dialog is open: the dialog may hold the very object a
// removal would free, so removals are refused then. The desktop's wiring
// installs it; none means never.
extern TJoin<bool()> ModalCheck;

} // namespace APIUnit
