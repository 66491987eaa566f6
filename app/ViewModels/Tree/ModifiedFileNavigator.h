#pragma once

#include <Models/FileItem.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// The window's step-through of its modified files.
///
/// The toolbar keeps the window's list of changes (`modifiedFiles()`, the entries the summary and
/// the Changes view show, rebuilt with every new read) and a position in it; the sidebar steps
/// through the same list. The two meet through the window's selected file.
/// Plain value logic, main thread.
class ModifiedFileNavigator {
public:
    /// The files (never folders) marked as changes in `tree` (modified or untracked), depth
    /// first, each item before its children, in tree order.
    static QStringList collectModifiedFiles(const QList<FileItem> &tree);

    // --- the toolbar's navigation -------------------------------------------------------

    const QStringList &modifiedFiles() const { return m_files; }
    int currentFileIndex() const { return m_index; }

    /// Replaces the list with `files` and puts the position on `selectedFile` when it is in the
    /// list (or inside a new folder the list names once), else before the first file (the counter then names no position, and next() goes to
    /// the first file); an empty list keeps the old position.
    void rebuild(const QStringList &files, const std::optional<QString> &selectedFile);

    /// Keeps the position on the new selection when it is in the list; otherwise nothing changes.
    void selectionChanged(const std::optional<QString> &selectedFile);

    /// Empties the list and returns to position 0 (closing a repository).
    void reset();

    bool canGoPrevious() const { return !m_files.isEmpty() && m_index >= 1; }
    bool canGoNext() const { return !m_files.isEmpty() && m_index < m_files.size() - 1; }

    /// One step back or forward without wrapping; returns the file to select, or nullopt at an end.
    std::optional<QString> previous();
    std::optional<QString> next();

    /// "2/5": position (1-based) and size of the list; "–/5" while the selection is not in it.
    QString counterText() const;
    /// The counter as a screen reader says it: "Changed file 2 of 5".
    QString counterSpoken() const;

    /// The toolbar shows its navigation only while the diff display is on and the list is not empty.
    bool isVisible(bool showDiffView) const { return showDiffView && !m_files.isEmpty(); }

    // --- the sidebar's navigation (list taken afresh) -----------------------------------

    static bool canNavigateToPrevious(const QStringList &files, const std::optional<QString> &selected);
    static bool canNavigateToNext(const QStringList &files, const std::optional<QString> &selected);
    /// The neighbour of `selected` in `files`, or nullopt when there is none (no selection, not
    /// in the list, at the end).
    static std::optional<QString> previousOf(const QStringList &files, const std::optional<QString> &selected);
    static std::optional<QString> nextOf(const QStringList &files, const std::optional<QString> &selected);

private:
    QStringList m_files;
    int m_index = 0;
};
