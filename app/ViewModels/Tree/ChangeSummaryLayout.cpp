/*
 * Reads and writes the height and the remembered expansion through Preferences without caching
 * them, while the state shown now comes from a bound callback or m_show.
 */
#include "ChangeSummaryLayout.h"

#include "FileChangeSummaryPresenter.h"
#include "Services/Preferences.h"

// isExpanded() reads m_prefs, so m_prefs must stay declared before m_show.
ChangeSummaryLayout::ChangeSummaryLayout(Preferences &prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_show(isExpanded())
{
    // heightChanged() is emitted only here, on the store's notice; setHeight() emits nothing
    // itself.
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == FileChangeSummaryPresenter::heightKey())
            Q_EMIT heightChanged();
    });
}

double ChangeSummaryLayout::height() const { return FileChangeSummaryPresenter::storedHeight(m_prefs); }

void ChangeSummaryLayout::setHeight(double height) { m_prefs.setValue(FileChangeSummaryPresenter::heightKey(), height); }

bool ChangeSummaryLayout::isExpanded() const { return FileChangeSummaryPresenter::storedExpanded(m_prefs); }

void ChangeSummaryLayout::setExpanded(bool expanded)
{
    m_prefs.setValue(FileChangeSummaryPresenter::expandedKey(), expanded);
}

void ChangeSummaryLayout::bindShowFileChangeSummary(std::function<bool()> read, std::function<void(bool)> write)
{
    m_readShow = std::move(read);
    m_writeShow = std::move(write);
    // The new source may give another value than m_show did, so listeners must read again.
    Q_EMIT showFileChangeSummaryChanged();
}

bool ChangeSummaryLayout::showFileChangeSummary() const { return m_readShow ? m_readShow() : m_show; }

void ChangeSummaryLayout::setShowFileChangeSummary(bool show)
{
    // Compares with the value in effect, bound or not, so repeating it neither writes nor signals.
    if (show == showFileChangeSummary())
        return;
    if (m_writeShow)
        m_writeShow(show);
    else
        m_show = show;
    Q_EMIT showFileChangeSummaryChanged();
}

#include "moc_ChangeSummaryLayout.cpp"
