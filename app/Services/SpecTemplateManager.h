#pragma once

#include "Expected.h"

#include <QString>
#include <optional>

class OwnWrites;
class Preferences;

/// Why a spec or plan could not be written; `message` is a sentence for the user.
struct SpecWriteError {
    QString message;
    bool operator==(const SpecWriteError &) const = default;
};

/// Writes numbered spec files, and beside them their plan files, into a repository's specs
/// folder from the template catalogue's texts.
///
/// The specs folder is the preference "systemSpecFolder" (default "specs") inside the
/// repository, read at every call; a value that leads outside is refused. A new file never
/// replaces one that exists: when the chosen name is taken after all (another writer got there
/// first), the call fails and the other file stays as it was. Files are noted in the program's
/// OwnWrites, so the folder watcher does not take them for the agent's and the caller's one
/// refresh shows them. Blocking file work: call it off the UI thread. Keeps no state between
/// calls; safe to use from several threads.
class SpecTemplateManager {
public:
    struct Created {
        QString specPath;
        QString planPath; ///< empty when no plan was written
    };
    using Result = Expected<Created, SpecWriteError>;

    /// `ownWrites` (none: nothing noted) must outlive the manager.
    SpecTemplateManager(const Preferences &preferences, OwnWrites *ownWrites);

    /// The specs folder of `repositoryRoot`, or why it is refused.
    Expected<QString, SpecWriteError> specsFolder(const QString &repositoryRoot) const;

    /// The number the next spec in `folder` gets: one more than the largest number any ".md"
    /// entry starts with, 1 when the folder does not exist or has none. Fails when the folder
    /// cannot be listed or no larger number exists.
    static Expected<qint64, SpecWriteError> nextSpecNumber(const QString &folder);

    /// The text a new bare spec starts from: the bundled default template.
    static QString defaultTemplate();
    /// The template for `key`: the repository's customised copy when there is one, else the
    /// bundled text of a catalogue key, else the default template.
    static QString templateContent(const QString &key, const QString &repositoryRoot = {});

    /// `text` with "{{TASK_NAME}}", "{{SPEC_NUMBER}}", "{{TASK_LIST_NAME}}" and, when given,
    /// "{{FOCUS}}" replaced in that order; text put in by one step is seen by the later ones,
    /// except the focus, which is put in last.
    static QString fill(const QString &text, const QString &taskName, qint64 number, const QString &slug,
                        const std::optional<QString> &focus);
    /// The plan that goes beside a spec; nothing in it is treated as a marker.
    static QString planText(const QString &taskName, qint64 number, const QString &focus);

    /// Where the customisation dialog keeps the repository's own copies of templates.
    static QString customTemplatesFolder(const QString &repositoryRoot);

    /// Writes a spec from the default template; no plan.
    Result createSpecFile(const QString &taskName, const QString &repositoryRoot) const;
    /// Writes a spec from the template of `templateKey` and its plan beside it, both with the
    /// same number and slug. `isAIEnhanced` changes nothing written: the focus already holds
    /// any expanded text. When the plan fails, the spec stays and the error names the plan.
    Result createSpecFileWithTemplate(const QString &taskName, const QString &focus, const QString &templateKey,
                                      const QString &repositoryRoot, bool isAIEnhanced) const;

private:
    Expected<QString, SpecWriteError> preparedFolder(const QString &repositoryRoot) const;
    const Preferences &m_preferences;
    OwnWrites *m_ownWrites;
};
