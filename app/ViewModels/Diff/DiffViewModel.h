#pragma once

#include "Git/Background.h"
#include "Git/DiffLoader.h"

#include <QObject>
#include <QString>

/// One file's diff as the diff view shows it: loads off the UI thread through DiffLoader,
/// keeps the last result, the display mode and the header's counts. Main thread only; a load
/// that finishes after a newer one started (or after the model is gone) is dropped. Loading
/// again (the repository was refreshed) keeps the display mode.
class DiffViewModel : public QObject {
    Q_OBJECT
public:
    /// What the view shows below the optional AI bar.
    enum class Display { noChanges, loading, error, diff };

    /// `getDiff` runs on a worker thread; empty when no repository is open.
    DiffViewModel(QString filePath, DiffLoader::GetDiff getDiff, QObject *parent = nullptr);
    /// The diff of `filePath` in the Git working tree at `repositoryRoot` (empty: none open).
    static DiffLoader::GetDiff repositoryDiff(const QString &repositoryRoot);

    QString filePath() const { return m_path; }
    QString fileName() const;

    /// Starts a load; the result arrives with loaded().
    void load();
    /// Whether a load has finished since construction.
    bool hasLoaded() const { return m_hasLoaded; }
    bool isLoading() const { return m_loading; }
    const DiffLoadResult &result() const { return m_result; }

    /// No diff text: "No Changes"; git failed: its message; a text but nothing parsed yet:
    /// "Loading diff..."; otherwise the diff.
    Display display() const;

    bool showSideBySide() const { return m_showSideBySide; }
    void setShowSideBySide(bool sideBySide);

    /// Added and removed lines of the unified list (0 without a parsed diff).
    int addedCount() const;
    int removedCount() const;

Q_SIGNALS:
    /// A load finished and its result is result(). `changed` is false when it found the same
    /// file text, diff text and error as the result before it (always true for the first load),
    /// so a view need not rebuild and lose its scroll position.
    void loaded(bool changed);
    void showSideBySideChanged(bool sideBySide);

private:
    QString m_path;
    DiffLoader::GetDiff m_getDiff;
    DiffLoadResult m_result;
    Generation m_generation;
    bool m_loading = false;
    bool m_hasLoaded = false;
    bool m_showSideBySide = true;
};
