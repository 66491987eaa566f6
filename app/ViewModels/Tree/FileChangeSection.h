#pragma once

#include "Models/FileItem.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"

#include <QList>
#include <QString>
#include <QStringList>

/// One group of the change summary panel: a heading with the kind's symbol, colour and title,
/// then one row per changed file of that kind, in the summary's order. A click on a row
/// highlights it in its section; the panel keeps one highlight at a time, so a click in another
/// section takes it from this one. Only the rows of the section titled exactly "Untracked
/// Files" offer "Add to Git" and "Add to .gitignore" (FileRowActions runs them); every other
/// row only selects its file, a deleted one too. FileChangeListModel lays the sections out.
struct FileChangeSection {
    FileChangeSummaryPresenter::KindRow kind; ///< the kind, its count text, title, symbol, colour and files
    /// The file of the row last clicked in this section; "" when none was, since the section
    /// was shown, or when a click in another section took the highlight.
    QString selectedFile;
    int headingRow = 0; ///< the heading's row in the panel's list; file i follows at headingRow + 1 + i

    const QString &title() const { return kind.title; }
    const QString &icon() const { return kind.symbol; }
    NamedColor color() const { return kind.color; }
    const QStringList &files() const { return kind.files; }
    /// Whether the rows offer the untracked-file actions: the title is exactly "Untracked Files".
    bool offersUntrackedActions() const { return FileChangeSummaryPresenter::offersUntrackedActions(kind.title); }

    /// The sections of `summary`, one per kind that has files, in display order, laid out one
    /// after another from row 0; none is highlighted.
    static QList<FileChangeSection> of(const FileChangeSummary &summary);
};
