#include "ChangeSummaryLayout.h"

#include "FileChangeSummaryPresenter.h"
#include "Services/Preferences.h"

ChangeSummaryLayout::ChangeSummaryLayout(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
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
