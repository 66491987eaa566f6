/*
 * Splits a file path into crumbs by cutting off the repository prefix, then growing an absolute
 * path one component at a time.
 */
#include "BreadcrumbBuilder.h"

#include <QStringList>

QList<BreadcrumbItem> buildBreadcrumbs(const QString &fileURL, const QString &repositoryPath)
{
    if (fileURL.isEmpty())
        return {};
    QString root = repositoryPath;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);

    QString relative = fileURL;
    const QString prefix = root + QLatin1Char('/');
    // The slash ending the prefix keeps /a/repo2/x from counting as inside /a/repo.
    if (fileURL.startsWith(prefix))
        relative = fileURL.mid(prefix.size());

    QList<BreadcrumbItem> crumbs;
    crumbs.append({QUuid::createUuid(), root.section(QLatin1Char('/'), -1), root, true, true});
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString running = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        running += QLatin1Char('/') + parts.at(i);
        // Only the last part is marked as not a directory.
        crumbs.append({QUuid::createUuid(), parts.at(i), running, i < parts.size() - 1, false});
    }
    return crumbs;
}
