/*
 * Decides what the change summary panel lists and how its height and expanded state are worked
 * out. visibleKinds fills a table of all kinds from the summary, in display order, and passes on
 * those with files. The untracked title written there is the one offersUntrackedActions compares
 * with, so the two literals must change together. Nothing is kept between calls; the stored values
 * are read from Preferences each time.
 */
#include "FileChangeSummaryPresenter.h"

#include "Services/Preferences.h"

#include <algorithm>

namespace FileChangeSummaryPresenter {

QList<KindRow> visibleKinds(const FileChangeSummary &summary)
{
    const KindRow all[] = {
        // First: nothing can be committed while one is left.
        {Kind::conflicted, QStringLiteral(" Conflicted"), QStringLiteral("Conflicted Files"),
         QStringLiteral("exclamationmark.triangle.fill"), NamedColor::red, summary.conflictedFiles},
        {Kind::modified, QStringLiteral(" Modified"), QStringLiteral("Modified Files"), QStringLiteral("pencil.circle.fill"),
         NamedColor::orange, summary.modifiedFiles},
        {Kind::renamed, QStringLiteral(" Renamed"), QStringLiteral("Renamed Files"),
         QStringLiteral("arrow.up.forward.circle.fill"), NamedColor::purple, summary.renamedFiles},
        {Kind::added, QStringLiteral(" New"), QStringLiteral("New Files"), QStringLiteral("plus.circle.fill"),
         NamedColor::green, summary.newFiles},
        {Kind::untracked, QStringLiteral(" Untracked"), QStringLiteral("Untracked Files"),
         QStringLiteral("questionmark.circle.fill"), NamedColor::blue, summary.untrackedFiles},
        {Kind::deleted, QStringLiteral(" Deleted"), QStringLiteral("Deleted Files"), QStringLiteral("minus.circle.fill"),
         NamedColor::red, summary.deletedFiles},
    };
    QList<KindRow> out;
    // Copied, since the table is const and the count goes in front of the label: 3 files turn "
    // Modified" into "3 Modified", using the label's leading space.
    for (KindRow row : all) {
        if (row.files.isEmpty())
            continue;
        row.countText.prepend(QString::number(row.files.size()));
        out << row;
    }
    return out;
}

bool offersUntrackedActions(const QString &title)
{
    return title == QLatin1String("Untracked Files");
}

double heightDuringDrag(double heightAtDragStart, double pointerMovement)
{
    // From 380, a movement of 50 gives 430, held at 400; moving back to 10 gives 390.
    return std::clamp(heightAtDragStart + pointerMovement, kMinHeight, kMaxHeight);
}

double storedHeight(const Preferences &prefs)
{
    return prefs.doubleValue(heightKey(), kDefaultHeight);
}

bool storedExpanded(const Preferences &prefs)
{
    return prefs.boolValue(expandedKey(), true);
}

} // namespace FileChangeSummaryPresenter
