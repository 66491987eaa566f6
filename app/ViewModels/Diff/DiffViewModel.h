#pragma once

#include "Platform/Background.h"
#include "DiffViewPresenter.h"
#include "Git/DiffSource.h"
#include "Git/GitLog.h"

#include <QObject>
#include <QString>
#include <memory>

class Repository;

/// One file's diff as the diff view shows it: loads off the UI thread through DiffLoader and
/// keeps the last result, the display mode and the settings the view follows; presenter() says
/// what to show for all of them. Main thread only; a load that finishes after a newer one
/// started (or after the model is gone) is dropped. Loading again (the repository was
/// refreshed) keeps the display mode.
class DiffViewModel : public QObject {
    Q_OBJECT
public:
    /// `getDiff` runs on a worker thread; empty when no repository is open.
    DiffViewModel(QString filePath, DiffSource getDiff, QObject *parent = nullptr);
    /// The diff of a file in the open `repository` (null: none open). The repository is the
    /// one its window holds, not one made per load: its configuration reading is reused.
    static DiffSource repositoryDiff(std::shared_ptr<const Repository> repository);
    /// A view model of `filePath`'s diff, shared between the one that keeps it (the detail pane's
    /// view model) and the view that shows it. It starts nothing: its owner starts each load.
    static std::shared_ptr<DiffViewModel> make(QString filePath, DiffSource getDiff);

    QString filePath() const { return m_path; }
    QString fileName() const;

    /// Starts a load; the result arrives with loaded().
    void load();
    /// Whether a load has finished since construction.
    bool hasLoaded() const { return m_hasLoaded; }
    bool isLoading() const { return m_loading; }
    /// Whether a load was ever started.
    bool hasStarted() const { return m_loading || m_hasLoaded; }
    const DiffLoadResult &result() const { return m_result; }

    /// What the view shows now: body, display, counts, texts and the AI bar.
    DiffViewPresenter presenter() const;

    bool showSideBySide() const { return m_showSideBySide; }
    void setShowSideBySide(bool sideBySide);
    /// The enhanced side-by-side view instead of the minimal one.
    void setUseEnhancedSideBySide(bool enhanced);
    /// AI features switched on, and a key stored: both are needed for the summary bar.
    /// `keyUnreadable`: why no key could be read (the bar then shows, disabled, saying so).
    void setAIAvailability(bool enabled, bool authenticated, const QString &keyUnreadable = {});

Q_SIGNALS:
    /// A load finished and its result is result(). `changed` is false when it found the same
    /// file text, diff text and error as the result before it (always true for the first load),
    /// so a view need not rebuild and lose its scroll position.
    void loaded(bool changed);
    /// presenter().display() changed: the drawn diff is to be replaced.
    void displayChanged();
    /// presenter().showsAIBar() or presenter().aiBarUnavailable() changed.
    void aiBarChanged();

private:
    QString m_path;
    DiffSource m_getDiff;
    DiffLoadResult m_result;
    Background::Task m_load{this};
    bool m_loading = false;
    bool m_hasLoaded = false;
    bool m_showSideBySide = true;
    bool m_useEnhancedSideBySide = false;
    bool m_aiEnabled = false;
    QString m_keyUnreadable;
    bool m_authenticated = false;
};
