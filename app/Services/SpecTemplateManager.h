#pragma once

#include <QString>

/// Writes numbered spec files and their plan files into a repository's specs folder.
///
/// This is the small form the main window needs: a spec from the task name and focus text,
/// and its empty plan beside it. The template catalogue fills in richer content later behind
/// the same call.
class SpecTemplateManager {
public:
    static SpecTemplateManager &shared();

    /// Writes "<N>-user-spec-<slug>.md" and "<N>-claude-plan-<slug>.md" into the specs folder of
    /// `repositoryRoot` (created when missing) and returns the spec's absolute path. Returns an
    /// empty text and sets `error` when the folder is refused or a file cannot be written.
    /// `isAIEnhanced` does not change what is written.
    QString createSpecFileWithTemplate(const QString &taskName, const QString &focus, const QString &templateId,
                                       const QString &repositoryRoot, bool isAIEnhanced, QString *error);

    /// One more than the highest number among the folder's ".md" files, each read from the
    /// first non-empty piece of its name split at "-"; 1 when there is none.
    static int nextSpecNumber(const QString &folder);

    /// Lower-case letters and digits, every other run of characters as one "-".
    static QString slug(const QString &name);
};
