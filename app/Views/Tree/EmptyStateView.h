#pragma once

#include "ViewModels/MainWindow/ModeChoice.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

class AppState;
class QDialog;
class QStackedLayout;

/// The detail pane's placeholder while no file is selected: a welcome with "Open Repository"
/// while no repository is open, else a hint to pick a file.
///
/// On a first start (no mode stored, no repository) it asks once how the user wants to work.
/// The question covers the window's content (ModeSelectionView) and leaves its menus and
/// toolbar usable: a card, or the toolbar's mode switch, answers it and the mode is kept;
/// Escape keeps Code Mode and stores nothing, so it comes again at the next start; the window
/// behind it can always be closed.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(ModeQuestion question, QWidget *parent = nullptr);

    void setHasRepository(bool hasRepository);
    /// The application state the first-run question switches; without one only the
    /// preference is written.
    void setAppState(AppState *appState);
    bool hasRepository() const { return m_hasRepository; }
    /// The open mode question, if any.
    QDialog *modeQuestion() const;

Q_SIGNALS:
    void openRepositoryRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askForMode();

    ModeQuestion m_mode;
    QPointer<AppState> m_appState;
    bool m_hasRepository = false;
    bool m_askPending = false;
    bool m_asked = false;
    QPointer<QDialog> m_question;
    QPointer<QPushButton> m_open;
    QStackedLayout *m_stack;
};
