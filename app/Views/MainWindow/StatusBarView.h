#pragma once

#include <QWidget>

class MainWindowViewModel;
class QLabel;
class ElidedLabel;

/// The one-line strip at the bottom of the window: selected file, the last git notice,
/// activity indicator, the branch against its upstream, version and the repository's Git user. Redraws from the window's StatusBarPresenter.
class StatusBarView : public QWidget {
    Q_OBJECT
public:
    /// `activityIndicator` is the window's area (MainWindowSlots); the bar takes it over.
    StatusBarView(MainWindowViewModel &model, QWidget *activityIndicator, QWidget *parent = nullptr);

    /// Re-reads the presenter.
    void sync();

private:
    MainWindowViewModel &m_model;
    ElidedLabel *m_file = nullptr;
    ElidedLabel *m_notice = nullptr;
    QLabel *m_upstream = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_user = nullptr;
    QLabel *m_userName = nullptr;
};
