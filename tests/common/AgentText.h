#pragma once
// The text a collecting agent sends, as the receiver's tests send it: every
// line ended, [Processor] last.
#include <QByteArray>
#include <QString>

namespace testutil {

inline QByteArray AgentText(const QString &host, int programs = 0, const QString &prefix = QStringLiteral("package"))
{
    QString text = QStringLiteral("[General]\r\n UserName=kim\r\n HostName=%1\r\n IPAddresses=10.0.0.5\r\n"
                                  " MACAddresses=02-00-00-00-00-01\r\n WindowsName=Debian GNU/Linux 12\r\n"
                                  " WindowsSP=\r\n[HW0]\r\n Class=Keyboard\r\n Name=USB keyboard\r\n")
                       .arg(host);
    for (int i = 0; i < programs; ++i)
        text += QStringLiteral("[SW%1]\r\n Name=%2-%1\r\n Version=1.0\r\n").arg(i).arg(prefix);
    text += QStringLiteral("[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n");
    return text.toUtf8();
}

} // namespace testutil
