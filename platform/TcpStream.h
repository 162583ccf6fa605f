#pragma once
// The system calls of a TCP server that reads whole texts from its peers
// (the inventory receiver): a listening socket on an IPv4 address, its
// newcomers, and their bytes. Every socket is non-blocking and closed on
// exec; calls that fail return -1 and leave errno as the system set it, so
// that the caller tells a passing EINTR or EAGAIN from an end.
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

#include <vector>

namespace TcpStream {

// Listens on the port (0: one the system chooses) of the IPv4 address (host
// byte order); *bound is the port listened on. -1 when it cannot.
int ListenIPv4(quint32 host, quint16 port, quint16 *bound);
// Takes one newcomer from the listening socket's queue; *address is its
// sender's address. -1 when none waits (EAGAIN) or the system has no room
// for it (EMFILE, ENFILE, ENOBUFS, ENOMEM); a newcomer that went before it
// was taken is passed over.
int AcceptIPv4(int listenFd, QString *address);
// Reads what has arrived, at most size bytes: 0 when the sender closed.
ssize_t Read(int fd, char *buffer, size_t size);
// What waits on a connection: bytes not read yet, the end of its text (its
// sender closed after the last byte, which was read), or nothing. The
// system's count of unread bytes does not count an end that waits.
enum class TWaiting { Nothing, Bytes, End };
TWaiting WaitingOn(int fd);
// Waits at most timeoutMs for any of the sockets to have something to read
// (or an end or error): ready[i] tells which. -1 when the wait failed.
int WaitReadable(const std::vector<int> &fds, std::vector<bool> &ready, int timeoutMs);
void Close(int fd);

} // namespace TcpStream
