#include "SpecsFolder.h"

#include "PreferenceDefaults.h"
#include "Preferences.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> SpecsFolder::resolve(const QString &repositoryRoot, const QString &preferenceValue)
{
    if (QDir::isAbsolutePath(preferenceValue) || preferenceValue.startsWith(QLatin1Char('~')))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(preferenceValue);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return std::nullopt;
    const QString root = QDir::cleanPath(repositoryRoot);
    if (cleaned.isEmpty() || cleaned == QLatin1String("."))
        return root;
    return root + QLatin1Char('/') + cleaned;
}

std::optional<QString> SpecsFolder::forRepository(const Preferences &preferences, const QString &repositoryRoot,
                                                  QString *error)
{
    const QString value = PreferenceDefaults::text(preferences, QStringLiteral("systemSpecFolder"));
    std::optional<QString> folder = resolve(repositoryRoot, value);
    // A folder inside the repository can still be a link that leads out of it.
    if (folder && !staysInside(repositoryRoot, *folder))
        folder.reset();
    if (!folder && error)
        *error = QStringLiteral("The specs folder \"%1\" lies outside the repository; choose a folder inside it in Settings.")
                     .arg(value);
    return folder;
}

bool SpecsFolder::staysInside(const QString &repositoryRoot, const QString &path)
{
    const QString root = QFileInfo(repositoryRoot).canonicalFilePath();
    if (root.isEmpty())
        return false;
    QString probe = QDir::cleanPath(path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink()) {
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        probe.truncate(slash);
    }
    const QString real = QFileInfo(probe).canonicalFilePath();
    // A dangling link has no canonical form: it cannot be shown to stay inside.
    if (real.isEmpty())
        return false;
    return real == root || real.startsWith(root + QLatin1Char('/'));
}
