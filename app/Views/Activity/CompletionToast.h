#pragma once

#include <QFrame>

class ElidedLabel;
class QLabel;
class QToolButton;

/// The floating card that shows a completion message above the status bar:
/// status icon, the message (at most two lines) and a close button.
class CompletionToast : public QFrame {
    Q_OBJECT
public:
    explicit CompletionToast(QWidget *parent = nullptr);

    void setContent(const QIcon &icon, const QString &message);
    QString message() const;
    /// The message as the card shows it: at most two lines, the last cut with an ellipsis.
    QString shownMessage() const;
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateCloseIcon();

    QLabel *m_icon;
    ElidedLabel *m_message;
    QToolButton *m_close;
};
