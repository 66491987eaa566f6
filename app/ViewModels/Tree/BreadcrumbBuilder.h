#pragma once

#include <QList>
#include <QString>
#include <QUuid>

/// One crumb of the breadcrumb bar.
struct BreadcrumbItem {
    QUuid id;
    QString name;
    QString url;        ///< absolute path of the folder or file
    bool isDirectory = false;
    bool isRoot = false;
};

/// The crumbs for `fileURL` (absolute path, empty for none) inside `repositoryPath`:
/// the repository folder first, then one per folder, then the file. A path outside the
/// repository is split whole. Empty components are kept.
QList<BreadcrumbItem> buildBreadcrumbs(const QString &fileURL, const QString &repositoryPath);
