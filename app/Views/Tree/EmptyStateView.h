#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class Preferences;
class QStackedLayout;

/// The detail pane's placeholder while no file is selected: a welcome with "Open Repository"
/// while no repository is open (asking once how the user wants to work), else a hint to pick
/// a file.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(Preferences &prefs, QWidget *parent = nullptr);

    void setHasRepository(bool hasRepository);
    /// The application state the first-run question switches; without one only the
    /// preference is written.
    void setAppState(AppState *appState);
    bool hasRepository() const { return m_hasRepository; }

Q_SIGNALS:
    void openRepositoryRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Preferences &m_prefs;
    QPointer<AppState> m_appState;
    bool m_hasRepository = false;
    bool m_askPending = false;
    QStackedLayout *m_stack;
};
