#include "DetailViewModel.h"

#include "Git/Repository.h"
#include "ViewModels/Diff/DiffViewModel.h"

DetailViewModel::DetailViewModel(QObject *parent) : QObject(parent) {}

void DetailViewModel::setRepository(std::shared_ptr<const Repository> repository)
{
    const QString before = repositoryRoot();
    m_repository = std::move(repository);
    // The same working tree opened again: what is shown stays (a diff keeps loading from the
    // repository it started with, which reads the same tree).
    if (repositoryRoot() == before)
        return;
    Q_EMIT repositoryChanged();
    // Whatever is shown belonged to the repository before (its diff, its empty state).
    Q_EMIT contentChanged();
}

void DetailViewModel::setSelection(const std::optional<QString> &file, bool showDiffView, bool fileDeleted)
{
    const std::optional<QString> selected = file && file->isEmpty() ? std::nullopt : file;
    const DetailContentKind kind = DetailContent::kindFor(selected, showDiffView, fileDeleted);
    // A deletion under an open diff changes nothing shown: the diff follows the refresh itself.
    if (m_file == selected && m_showDiff == showDiffView && m_kind == kind)
        return;
    m_file = selected;
    m_showDiff = showDiffView;
    m_kind = kind;
    Q_EMIT contentChanged();
}

QString DetailViewModel::repositoryRoot() const
{
    return m_repository ? m_repository->path() : QString();
}

DiffLoader::GetDiff DetailViewModel::diffSource() const
{
    return DiffViewModel::repositoryDiff(m_repository);
}
