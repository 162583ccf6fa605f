#pragma once
// Numbers of the messages other programs and copies send to the main window.
#include <QtGlobal>

namespace WindowMessages {
constexpr quint32 WM_USER = 1024;
constexpr quint32 QueryEndSession = 17;             // WM_QUERYENDSESSION
constexpr quint32 HotKey = 786;                      // WM_HOTKEY
constexpr quint32 APIRequest = WM_USER + 1;          // external control
constexpr quint32 SocketMessage = WM_USER + 100;     // port scanner, never from outside
constexpr quint32 CloseVantel = WM_USER + 849;       // close request
constexpr quint32 RestoreApplication = WM_USER + 864;
constexpr quint32 SelectChatter = WM_USER + 865;
constexpr quint32 OpenFileVantel = WM_USER + 866;
constexpr quint32 GetInfoByAddress = WM_USER + 887;
} // namespace WindowMessages

// The block a second copy hands its map file name over in.
inline constexpr const char *kFileNameBlock = "QuorvelFileName";
