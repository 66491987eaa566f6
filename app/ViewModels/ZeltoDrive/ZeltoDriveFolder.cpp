/*
 * Judges a local folder path and creates the folder when it is missing. A typed path goes through
 * expand() first and then inspect(), whose Check feeds both create() and describe(), so the test,
 * the refusal and the creation all follow the same findings. No state is kept between calls: each
 * inspect() asks the file system afresh, and its answer holds only for that moment.
 */
#include "ZeltoDriveFolder.h"

#include <QDir>
#include <QFileInfo>

namespace ZeltoDriveFolder {

QString defaultPath(const QString &home) { return QDir(home).filePath(QStringLiteral("ZeltoDrive")); }

QString expand(const QString &path, const QString &home)
{
    if (path == QLatin1String("~"))
        return home;
    if (path.startsWith(QLatin1String("~/")))
        return QDir(home).filePath(path.mid(2));
    return path;
}

Check inspect(const QString &expandedPath)
{
    using State = Check::State;
    if (expandedPath.isEmpty())
        return {State::empty, {}, {}};
    // Cleaning first makes "/a/../b/" and "/b" the same path, so a trailing slash cannot disturb
    // the walk up to the parents below.
    const QString path = QDir::cleanPath(expandedPath);
    if (!QDir::isAbsolutePath(path))
        return {State::notAbsolute, path, {}};
    const QFileInfo at(path);
    if (at.exists()) {
        if (!at.isDir())
            return {State::notAFolder, path, {}};
        return {at.isWritable() ? State::ready : State::notWritable, path, {}};
    }
    // A link whose target is gone counts as something in the way, not as a free name.
    if (at.isSymLink())
        return {State::notAFolder, path, {}};
    // Climbs until something exists. For "/home/u/x/y" with only "/home/u" present it passes
    // "/home/u/x", stops at "/home/u" and reports that as the blocker, even when the answer is
    // creatable. The root is its own parent, which ends the loop.
    QString parent = path;
    for (;;) {
        const QString up = QFileInfo(parent).path();
        if (up == parent)
            break;
        parent = up;
        const QFileInfo info(parent);
        if (info.exists() || info.isSymLink()) {
            if (!info.isDir())
                return {State::blockedByFile, path, parent};
            return {info.isWritable() ? State::creatable : State::parentNotWritable, path, parent};
        }
    }
    return {State::parentNotWritable, path, QStringLiteral("/")};
}

std::optional<QString> create(const QString &expandedPath)
{
    const Check check = inspect(expandedPath);
    if (check.state == Check::State::ready)
        return std::nullopt;
    if (check.state != Check::State::creatable)
        return describe(check);
    // The folder is looked at again after mkpath(), so success means that a folder really is at
    // the path.
    if (!QDir().mkpath(check.path) || !QFileInfo(check.path).isDir())
        return QStringLiteral("“%1” could not be created.").arg(check.path);
    return std::nullopt;
}

QString describe(const Check &check)
{
    using State = Check::State;
    switch (check.state) {
    case State::empty: return QStringLiteral("No local folder is set.");
    case State::notAbsolute: return QStringLiteral("“%1” is not a full path; start it with / or ~.").arg(check.path);
    case State::ready: return QStringLiteral("The local folder %1 exists and is writable.").arg(check.path);
    case State::creatable:
        return QStringLiteral("The local folder %1 does not exist yet and can be created.").arg(check.path);
    case State::notAFolder: return QStringLiteral("“%1” is not a folder.").arg(check.path);
    case State::notWritable: return QStringLiteral("The folder %1 is not writable.").arg(check.path);
    case State::blockedByFile:
        return QStringLiteral("“%1” cannot be created: “%2” is not a folder.").arg(check.path, check.blocker);
    case State::parentNotWritable:
        return QStringLiteral("“%1” cannot be created: “%2” is not writable.").arg(check.path, check.blocker);
    }
    return {};
}

} // namespace ZeltoDriveFolder
