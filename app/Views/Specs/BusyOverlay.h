#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// A dark cover over a whole dialog while its long action runs: it takes every click, and shows
/// a turning spinner with a status line (and an optional second line) in the middle.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget *parent);

    void setMessage(const QString &message, const QString &detail = {});
    /// Shows the cover over the parent's whole area, above every sibling.
    void setActive(bool active);
    /// Offers a Cancel on the cover (it takes the keyboard while the cover shows), which sends
    /// cancelRequested().
    void setCancellable(bool cancellable);
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QLabel *m_message;
    QLabel *m_detail;
    QPushButton *m_cancel;
    int m_angle = 0;
    int m_timer = 0;
};
