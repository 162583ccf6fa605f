#pragma once
// Sending an inventory to a collecting computer: one TCP connection (IPv4)
// per destination, the inventory text's bytes and nothing else, the end of
// the data being the close. Nothing comes back. Other copies of the program
// and the collection agents on other computers rely on exactly this.
//
// Every outcome is a status line handed to the sink, never a box: the
// sender runs on a worker thread or in the agent, and the please-wait window
// shows the lines on the main thread.
#include <QByteArray>
#include <QString>

#include <functional>
#include <stop_token>

namespace InventoryTransferUnit {

constexpr int DefaultPort = 9997;
// A negative time-out (the stored default is -1) waits this long, about as
// long as the system's own connect would.
constexpr int DefaultTimeoutMs = 120000;
// Waits are cut into slices this long, so that a stop is seen within one.
constexpr int WaitSliceMs = 250;

using TStatusSink = std::function<void(const QString &line)>;

// Sends bytes (up to their first NUL) to "host[:port]". The time-out bounds
// the name lookup, the connect and each wait to write; a stop request or
// the program's closing ends the attempt at the next slice. True when every
// byte went out; otherwise the reason went to the sink, and a connection cut
// short is reset, never closed, so that the receiver drops what it got.
bool SendInventoryBytes(QByteArray bytes, const QString &address, int timeoutMs, const TStatusSink &sink,
                        std::stop_token stop = {});

} // namespace InventoryTransferUnit
