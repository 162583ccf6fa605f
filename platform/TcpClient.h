#pragma once
// The system calls of the program's outgoing TCP connections (the inventory
// sender, the mail dialogue, the port scanner, the print server's check):
// sockets that are non-blocking and closed on exec, connects that are never
// waited on without a limit, sends that never raise SIGPIPE. Calls that fail
// return -1 (or the error) and leave errno as the system set it.
#include <functional>

#include <sys/socket.h>
#include <sys/types.h>

namespace TcpClient {

// A non-blocking TCP socket of the address family; -1 when none can be made.
int Open(int family);

// Starts a connect without waiting for it: 1 when it connected at once, 0
// when it is under way (the socket takes writing once it ended), -1 when it
// failed.
int StartConnect(int fd, const sockaddr *address, socklen_t size);

// How a connect under way ended, once the socket takes writing: 0, or the
// error.
int ConnectError(int fd);

// Connects within the time (negative: no limit), the socket keeping its own
// blocking mode: 0, or the error (ETIMEDOUT; ECANCELED once cancelled, which
// is asked every 100 ms, says so). A blocking connect cannot be abandoned
// (closing the socket under it neither stops it nor keeps the descriptor
// from being reused), so the wait is a poll on a non-blocking connect.
int ConnectWithin(int fd, const sockaddr *address, socklen_t size, int timeoutMs,
                  const std::function<bool()> &cancelled = {});

// Waits at most timeoutMs for the socket to take writing: 1 when it does, 0
// when the time passed, -1 when the wait failed.
int WaitWritable(int fd, int timeoutMs);

// Sends what the socket takes now: the bytes sent, or -1. A receiver that
// went away gives EPIPE, never the signal.
ssize_t Send(int fd, const char *bytes, size_t size);

// A loopback connect whose source port happens to be the target port
// connects the socket to itself (simultaneous open): it looks accepted
// though nobody listens. For an IPv4 socket.
bool ConnectedToItself(int fd);

// Closes so that the peer sees a reset, not an end: what it received broke
// off.
void CloseWithReset(int fd);
void Close(int fd);

} // namespace TcpClient
