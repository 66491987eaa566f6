#pragma once

#include <QFrame>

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
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateCloseIcon();

    QLabel *m_icon;
    QLabel *m_message;
    QToolButton *m_close;
};
