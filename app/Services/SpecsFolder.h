#pragma once

#include <QString>
#include <optional>

class Preferences;

/// The repository's specs folder, named by the preference "systemSpecFolder" (default "specs").
class SpecsFolder {
public:
    /// The folder for `preferenceValue` inside `repositoryRoot`; nullopt when the value is an
    /// absolute path or climbs out of the repository (a value from an imported settings file
    /// must not make the application write elsewhere).
    static std::optional<QString> resolve(const QString &repositoryRoot, const QString &preferenceValue);

    /// The folder for the preference in `preferences`; on refusal `error` says why.
    static std::optional<QString> forRepository(const Preferences &preferences, const QString &repositoryRoot,
                                                QString *error);
};
