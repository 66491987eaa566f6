#pragma once

#include <Models/FileItem.h>

#include <QList>
#include <QStringList>

/// The names of `items`, in their order: what a test compares a listing with.
inline QStringList itemNames(const QList<FileItem> &items)
{
    QStringList out;
    for (const FileItem &item : items)
        out << item.name();
    return out;
}
