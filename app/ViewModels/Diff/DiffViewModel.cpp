#include "DiffViewModel.h"

#include "Platform/Background.h"
#include "Git/DiffLoader.h"
#include "Git/Repository.h"

#include <QFileInfo>

DiffViewModel::DiffViewModel(QString filePath, DiffSource getDiff, QObject *parent)
    : QObject(parent), m_path(std::move(filePath)), m_getDiff(std::move(getDiff))
{
}

DiffSource DiffViewModel::repositoryDiff(std::shared_ptr<const Repository> repository)
{
    if (!repository)
        return {};
    // The renames of the newest status are asked at each load, so a reload after a refresh
    // follows what the refresh found.
    const QString root = repository->path();
    return DiffLoader::GetDiff(
        [repository = std::move(repository)](const QString &path, std::stop_token stop) {
            // The stop is this load's alone, so it goes on a copy (which shares what the
            // window's repository keeps), never on the window's own.
            Repository reading = *repository;
            reading.setStop(std::move(stop));
            return reading.diff().getDiff(path, repository->knownRenames());
        },
        root);
}

std::shared_ptr<DiffViewModel> DiffViewModel::make(QString filePath, DiffSource getDiff)
{
    return std::make_shared<DiffViewModel>(std::move(filePath), std::move(getDiff));
}

QString DiffViewModel::fileName() const
{
    return QFileInfo(m_path).fileName();
}

void DiffViewModel::load()
{
    m_loading = true;
    // A newer load, or the model going with its view, ends the older load's git at once.
    m_load.run([path = m_path, getDiff = m_getDiff, previous = m_result](Background::StopToken stop) {
        return DiffLoader::load(path, getDiff, previous, std::move(stop));
    }, [this](DiffLoadResult result) {
        const bool changed = !m_hasLoaded || result.gitDiffContent != m_result.gitDiffContent
                             || result.newContent != m_result.newContent
                             || result.errorMessage != m_result.errorMessage
                             || result.notice != m_result.notice || result.isBinary != m_result.isBinary
                             || result.processedDiff.has_value() != m_result.processedDiff.has_value();
        m_result = std::move(result);
        m_hasLoaded = true;
        m_loading = false;
        Q_EMIT loaded(changed);
    });
}

DiffViewPresenter DiffViewModel::presenter() const
{
    return DiffViewPresenter(
        {m_result, m_showSideBySide, m_useEnhancedSideBySide, m_aiEnabled, m_authenticated, m_keyUnreadable, m_hasLoaded});
}

void DiffViewModel::setShowSideBySide(bool sideBySide)
{
    if (m_showSideBySide == sideBySide)
        return;
    m_showSideBySide = sideBySide;
    Q_EMIT displayChanged();
}

void DiffViewModel::setUseEnhancedSideBySide(bool enhanced)
{
    if (m_useEnhancedSideBySide == enhanced)
        return;
    m_useEnhancedSideBySide = enhanced;
    // The unified list looks the same either way.
    if (m_showSideBySide)
        Q_EMIT displayChanged();
}

void DiffViewModel::setAIAvailability(bool enabled, bool authenticated, const QString &keyUnreadable)
{
    const bool showed = presenter().showsAIBar();
    const QString unavailable = presenter().aiBarUnavailable();
    m_aiEnabled = enabled;
    m_authenticated = authenticated;
    m_keyUnreadable = keyUnreadable;
    if (presenter().showsAIBar() != showed || presenter().aiBarUnavailable() != unavailable)
        Q_EMIT aiBarChanged();
}

#include "moc_DiffViewModel.cpp"
