/*
 * Turns the specs folder preference into a path inside the repository, or refuses it. resolve()
 * judges the text alone, without touching the disk; forRepository() reads the preference, then
 * also checks where the path really leads.
 */
#include "SpecsFolder.h"

#include "PreferenceDefaults.h"
#include "Preferences.h"

#include <Platform/PathRule.h>

#include <QDir>

std::optional<QString> SpecsFolder::resolve(const QString &repositoryRoot, const QString &preferenceValue)
{
    if (QDir::isAbsolutePath(preferenceValue) || preferenceValue.startsWith(QLatin1Char('~')))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(preferenceValue);
    // Cleaning comes first so hidden climbs surface: "a/../../b" becomes "../b" and is refused,
    // while "a/../b" becomes "b" and a folder named "..b" passes.
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return std::nullopt;
    const QString root = QDir::cleanPath(repositoryRoot);
    // An empty or "." preference means the repository root itself.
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
    if (folder && !PathRule::staysInside(repositoryRoot, *folder))
        folder.reset();
    if (!folder && error)
        *error = QStringLiteral("The specs folder \"%1\" lies outside the repository; choose a folder inside it in Settings.")
                     .arg(value);
    return folder;
}
