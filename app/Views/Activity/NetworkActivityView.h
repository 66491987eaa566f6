#pragma once

#include "CompletionToast.h"
#include "NetworkActivityDetailsView.h"
#include "ViewModels/Activity/NetworkActivityPresenter.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

/// The activity indicator of a main window's status bar: a rounded pill with a
/// spinner, the running operation's icon and summary, an indeterminate bar and,
/// when several operations run, a details button opening the list of operations;
/// after a completion it shows the result and floats a toast above the status bar.
/// Hidden (taking no space) while there is nothing to report. Draws only what its
/// presenter decides; never changes the tracker.
class NetworkActivityView : public QWidget {
    Q_OBJECT
public:
    /// An indicator of `tracker` (not owned).
    explicit NetworkActivityView(NetworkActivityTracker &tracker, QWidget *parent = nullptr);
    ~NetworkActivityView() override;

    NetworkActivityPresenter &presenter() { return *m_presenter; }

    /// The colour of a tint in `palette` (secondary follows the palette's text).
    static QColor tintColor(NetworkActivityPresenter::Tint tint, const QPalette &palette);

    // For tests and scripted screenshots.
    QString displayedText() const;
    QToolButton *detailsButton() const { return m_detailsButton; }
    QToolButton *cancelButton() const { return m_cancelButton; }
    CompletionToast *toast() const { return m_toast; }
    NetworkActivityDetailsView *detailsView() const { return m_details; }
    void setDetailsShown(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    /// Notes who started each new operation, and gives the keyboard back to it when the
    /// indicator's own control with the keyboard goes, or the operation ends.
    void followStarters();
    void placeToast();

    NetworkActivityPresenter *m_presenter;
    QWidget *m_spinner;
    QLabel *m_typeIcon;
    QLabel *m_statusIcon;
    QLabel *m_text;
    QProgressBar *m_bar;
    QToolButton *m_detailsButton;
    QToolButton *m_cancelButton;
    QPointer<CompletionToast> m_toast;
    QString m_announced; ///< the completion message last said to a screen reader
    QPointer<NetworkActivityDetailsView> m_details;
    QPointer<QWidget> m_watchedWindow;
    /// The control of this window that had the keyboard as each running operation began.
    QHash<QUuid, QPointer<QWidget>> m_starters;
    /// The operation the Cancel button stops.
    std::optional<QUuid> m_cancelFor;
};
