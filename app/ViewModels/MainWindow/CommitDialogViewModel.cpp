#include "CommitDialogViewModel.h"
#include "Services/AppServices.h"

#include "Platform/Background.h"
#include "Services/PreferenceDefaults.h"
#include "Git/Repository.h"
#include "Services/GitLogging.h"
#include "ViewModels/Tree/FileChangeList.h"
#include <Services/CommitMessageGenerator.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

struct DiffText {
    QString text;
    QString error;
    bool ok = true;
};

// `renamesPossible`: some file may be new at its path (added, renamed, or of unknown status).
DiffText collectDiffs(const QString &repositoryPath, const QStringList &files, bool renamesPossible, const GitLog &log)
{
    DiffText out;
    Repository repository(repositoryPath, log);
    if (const GitOutcome<> opened = repository.open(); !opened) {
        out.ok = false;
        out.error = opened.text();
        return out;
    }
    // One search of the index for every staged rename, rather than one per new file.
    const std::optional<RenameOrigins> renames =
        renamesPossible ? repository.diff().stagedRenames() : std::optional<RenameOrigins>(RenameOrigins{});
    for (const QString &file : files) {
        const GitOutcome<FileDiff> diff = repository.diff().getDiff(file, renames);
        if (!diff) {
            out.ok = false;
            out.error = diff.text();
            return out;
        }
        if (diff.value().text.isEmpty())
            continue;
        out.text += QStringLiteral("File: ") + QFileInfo(file).fileName() + QLatin1Char('\n') + diff.value().text +
                    QStringLiteral("\n---\n\n");
    }
    return out;
}

} // namespace

CommitDialogViewModel::CommitDialogViewModel(Setup setup, const AppServices &services, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_services(std::make_shared<const AppServices>(services))
{
    // Start from the sidebar's choice, but only among the files this dialog shows: a file the
    // user cannot see here must not be committed, and a stale one (no longer changed) would
    // make the add fail.
    const QSet<QString> rows(m_setup.modifiedFiles.begin(), m_setup.modifiedFiles.end());
    if (!m_setup.selectedFilesForCommit.isEmpty())
        m_selected = m_setup.selectedFilesForCommit & rows;
    else
        m_selected = rows;
}

bool CommitDialogViewModel::aiEnabled() const
{
    return PreferenceDefaults::boolean(m_services->preferences, QStringLiteral("enableAICommitMessages"));
}

bool CommitDialogViewModel::twoPhase() const
{
    return PreferenceDefaults::boolean(m_services->preferences, QStringLiteral("twoPhaseCommit"));
}

void CommitDialogViewModel::setChecked(const QString &file, bool checked)
{
    if (checked == m_selected.contains(file))
        return;
    if (checked)
        m_selected.insert(file);
    else
        m_selected.remove(file);
    Q_EMIT changed();
}

QStringList CommitDialogViewModel::checkedFiles() const
{
    QStringList files;
    for (const QString &file : m_setup.modifiedFiles) {
        if (m_selected.contains(file))
            files.append(file);
    }
    return files;
}

QString CommitDialogViewModel::rowPath(const QString &file) const
{
    if (m_setup.repositoryPath) {
        const QString root = m_setup.repositoryPath->endsWith(QLatin1Char('/')) ? *m_setup.repositoryPath
                                                                                 : *m_setup.repositoryPath + QLatin1Char('/');
        if (file.startsWith(root) && file.size() > root.size()) {
            const QString relative = file.mid(root.size());
            const auto origin = m_setup.renamedFrom.constFind(relative);
            if (origin != m_setup.renamedFrom.constEnd() && !origin->isEmpty() && *origin != relative)
                return *origin + QStringLiteral(" \u2192 ") + relative;
            return relative;
        }
    }
    return file;
}

QString CommitDialogViewModel::rowKind(const QString &file) const
{
    const auto it = m_setup.statusOf.constFind(file);
    return it == m_setup.statusOf.constEnd() ? QString() : FileChangeList::kindText(*it);
}

QString CommitDialogViewModel::countText() const
{
    return QStringLiteral("%1 of %2 selected").arg(m_selected.size()).arg(m_setup.modifiedFiles.size());
}

void CommitDialogViewModel::setMessage(const QString &message)
{
    if (message == this->message())
        return;
    m_setup.message.set(message);
    if (!message.isEmpty() && !m_personalNotes.isEmpty() && message.startsWith(m_personalNotes))
        m_personalNotes.clear();
    Q_EMIT changed();
}

void CommitDialogViewModel::setPersonalNotes(const QString &notes)
{
    if (notes == m_personalNotes)
        return;
    m_personalNotes = notes;
    Q_EMIT changed();
}

bool CommitDialogViewModel::notesVisible() const { return twoPhase() && !m_personalNotes.isEmpty(); }

bool CommitDialogViewModel::canCommit() const
{
    return !message().trimmed().isEmpty() && !m_selected.isEmpty();
}

bool CommitDialogViewModel::generateVisible() const
{
    return aiEnabled() && m_setup.generator && m_setup.generator->isAuthenticated() && !m_generating;
}

void CommitDialogViewModel::appeared()
{
    if (aiEnabled() && m_setup.generator && m_setup.generator->isAuthenticated() && message().isEmpty())
        generateCommitMessage();
}

void CommitDialogViewModel::generateCommitMessage()
{
    if (!m_setup.repositoryPath || !m_setup.generator || m_generating)
        return;
    m_generating = true;
    const QUuid activity = m_services->activity.startOperation(QStringLiteral("Generating AI commit message"),
                                                              NetworkActivityTracker::OperationType::anthropic);
    Q_EMIT changed();

    // Reading diffs runs git once per file: keep it off the UI thread.
    const QStringList files = checkedFiles();
    const bool renamesPossible = std::any_of(files.begin(), files.end(), [this](const QString &file) {
        const auto status = m_setup.statusOf.constFind(file);
        return status == m_setup.statusOf.cend() || *status == FileStatus::added || *status == FileStatus::renamed;
    });
    Background::run(this, [path = *m_setup.repositoryPath, files, renamesPossible, log = gitLogTo(m_services->logger)] {
        return collectDiffs(path, files, renamesPossible, log);
    },
                    [this, activity](const DiffText &diff) {
        if (!diff.ok) {
            finishGeneration(std::nullopt, diff.error, activity);
            return;
        }
        m_setup.generator->generateCommitMessage(diff.text, this,
                                                 [this, activity](const std::optional<QString> &generated, const QString &error) {
                                                     finishGeneration(generated, error, activity);
                                                 });
    });
}

void CommitDialogViewModel::finishGeneration(const std::optional<QString> &generated, const QString &error,
                                             const QUuid &activity)
{
    m_generating = false;
    m_services->activity.endOperation(activity);
    if (generated) {
        m_setup.message.set(*generated);
        if (twoPhase())
            m_personalNotes.clear();
        Q_EMIT changed();
        return;
    }
    // What the user typed stays; only an empty field gets the fallback text.
    const bool keepTyped = !message().trimmed().isEmpty();
    if (!keepTyped)
        m_setup.message.set(fallbackMessage(error));
    Q_EMIT changed();
    const QString closing = keepTyped ? QStringLiteral("Your message has been kept. You can edit it manually.")
                                      : QStringLiteral("A default message has been provided. You can edit it manually.");
    m_services->prompter.alert(QStringLiteral("Failed to Generate Commit Message"),
                              QStringLiteral("Error: ") + error +
                                  QStringLiteral("\n\nPossible causes:\n- No API key configured in Settings > Claude AI\n"
                                                 "- Invalid API key\n- Network connection issues\n- API rate limits\n\n") +
                                  closing,
                              {QStringLiteral("OK")}, Prompter::Style::Warning);
}

QString CommitDialogViewModel::fallbackMessage(const QString &error)
{
    return QStringLiteral("Update code\n\nNote: AI generation failed - ") + error;
}

QString CommitDialogViewModel::combinedMessage() const
{
    if (twoPhase() && !m_personalNotes.isEmpty())
        return m_personalNotes + QStringLiteral("\n\n") + message();
    return message();
}

void CommitDialogViewModel::commit()
{
    if (!canCommit())
        return;
    setMessage(combinedMessage());
    if (m_setup.onCommit)
        m_setup.onCommit(checkedFiles());
}

void CommitDialogViewModel::close()
{
    if (m_setup.onClose)
        m_setup.onClose();
}
