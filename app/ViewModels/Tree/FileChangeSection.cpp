/*
 * Lays the visible kinds out as sections, advancing by one heading plus its files: after a first
 * kind with 2 files, the next heading is row 3.
 */
#include "FileChangeSection.h"

QList<FileChangeSection> FileChangeSection::of(const FileChangeSummary &summary)
{
    QList<FileChangeSection> sections;
    int row = 0;
    for (FileChangeSummaryPresenter::KindRow &kind : FileChangeSummaryPresenter::visibleKinds(summary)) {
        const int rows = 1 + int(kind.files.size());
        sections << FileChangeSection{std::move(kind), QString(), row};
        row += rows;
    }
    return sections;
}
