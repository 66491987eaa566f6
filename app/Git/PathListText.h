#pragma once

#include <Platform/FileName.h>

#include <QString>
#include <QStringList>

/// "a, b and 4 more": the first `shown` of `paths`, for a message.
inline QString pathListText(const QStringList &paths, qsizetype shown)
{
    QStringList names;
    for (qsizetype i = 0; i < paths.size() && i < shown; ++i)
        names.append(FileName::display(paths.at(i)));
    QString list = names.join(QStringLiteral(", "));
    if (paths.size() > shown)
        list += QStringLiteral(" and %1 more").arg(paths.size() - shown);
    return list;
}
