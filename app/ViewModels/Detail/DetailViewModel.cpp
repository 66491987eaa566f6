#include "DetailViewModel.h"
#include "NewFolderListing.h"

#include "Git/Repository.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QStringList>

DetailViewModel::DetailViewModel(QObject *parent) : QObject(parent) {}

DetailViewModel::DetailViewModel(const RepositoryViewModel &repository, QObject *parent) : QObject(parent)
{
    connect(&repository, &RepositoryViewModel::snapshotChanged, this,
            [this, &repository](RepositorySnapshot::Parts parts) {
                const std::shared_ptr<const RepositorySnapshot> now = repository.snapshot();
                if (parts & RepositorySnapshot::repositoryPart)
                    setRepository(now->repository);
                // New changes are a new working tree to diff against. A failed load or refresh
                // published none: the diff on screen still matches the tree.
                if (parts & RepositorySnapshot::changesPart && now->repository)
                    reloadDiff();
            });
    setRepository(repository.repository());
}

DetailViewModel::~DetailViewModel() = default;

DetailContentKind DetailViewModel::kindFor(const std::optional<QString> &file, bool showDiffView,
                                           FilePresence presence, bool newFolder)
{
    if (!file)
        return DetailContentKind::emptyState;
    if (newFolder)
        return DetailContentKind::newFolder;
    // A diff of it would read "No Changes", as if the file were there unchanged.
    if (presence == FilePresence::gone)
        return DetailContentKind::gone;
    if (showDiffView)
        return DetailContentKind::diff;
    if (presence == FilePresence::deleted)
        return DetailContentKind::deleted;
    static const QStringList markdown{"md", "markdown", "mdown", "mkd", "mdwn"};
    static const QStringList images{"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "tiff", "ico", "heic"};
    const QString name = file->mid(file->lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (markdown.contains(ext))
        return DetailContentKind::markdown;
    if (images.contains(ext))
        return DetailContentKind::image;
    return DetailContentKind::code;
}

void DetailViewModel::setRepository(std::shared_ptr<const Repository> repository)
{
    const QString before = repositoryRoot();
    m_repository = std::move(repository);
    // The same working tree opened again: what is shown stays (a diff keeps loading from the
    // repository it started with, which reads the same tree).
    if (repositoryRoot() == before)
        return;
    followKind(true);
    Q_EMIT repositoryChanged();
    // Whatever is shown belonged to the repository before (its diff, its empty state).
    Q_EMIT contentChanged();
}

namespace {

std::optional<QString> selectedOf(const std::optional<QString> &file)
{
    return file && file->isEmpty() ? std::nullopt : file;
}

} // namespace

std::optional<DetailContentKind> DetailViewModel::kindAfter(const std::optional<QString> &file, bool showDiffView,
                                                            FilePresence presence, bool newFolder) const
{
    const std::optional<QString> selected = selectedOf(file);
    const DetailContentKind kind = kindFor(selected, showDiffView, presence, newFolder);
    // A deletion under an open diff changes nothing shown: the diff follows the refresh itself.
    if (m_file == selected && m_showDiff == showDiffView && m_kind == kind)
        return std::nullopt;
    return kind;
}

void DetailViewModel::setSelection(const std::optional<QString> &file, bool showDiffView, FilePresence presence,
                                   bool newFolder)
{
    if (const std::optional<DetailContentKind> next = kindAfter(file, showDiffView, presence, newFolder))
        showKind(file, showDiffView, *next);
}

void DetailViewModel::showKind(const std::optional<QString> &file, bool showDiffView, DetailContentKind kind)
{
    const std::optional<QString> selected = selectedOf(file);
    if (m_file == selected && m_showDiff == showDiffView && m_kind == kind)
        return;
    const bool otherFile = m_file != selected;
    m_file = selected;
    m_showDiff = showDiffView;
    m_kind = kind;
    followKind(otherFile);
    Q_EMIT contentChanged();
}

void DetailViewModel::followKind(bool newSource)
{
    if (m_kind != DetailContentKind::newFolder)
        m_folder.reset();
    else if (!m_folder || newSource) {
        m_folder = std::make_shared<NewFolderListing>(*m_file);
        m_folder->load();
    }
    if (m_kind != DetailContentKind::diff) {
        m_diff.reset();
        return;
    }
    if (m_diff && !newSource)
        return;
    m_diff = DiffViewModel::make(*m_file, diffSource());
    // The pane's choice, not a widget appearing, reads the diff: what is selected is what loads.
    m_diff->load();
}

void DetailViewModel::reloadDiff()
{
    if (m_diff)
        m_diff->load();
}

QString DetailViewModel::repositoryRoot() const
{
    return m_repository ? m_repository->path() : QString();
}

DiffSource DetailViewModel::diffSource() const
{
    return DiffViewModel::repositoryDiff(m_repository);
}

#include "moc_DetailViewModel.cpp"
