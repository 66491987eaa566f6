#pragma once

#include <QHostAddress>
#include <QString>

/// True for "localhost" and every loopback address (127.0.0.0/8, ::1): the one rule for where
/// plain http and the like may go, shared by every endpoint that allows them on this machine.
inline bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
