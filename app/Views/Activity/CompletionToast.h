#pragma once

#include <QFrame>

class ElidedLabel;
class QLabel;
class QToolButton;

/// The floating card that shows a completion message above the status bar:
/// status icon, the message and a close button. The message wraps and shows whole up to
/// maxLines lines; a longer one (git's own output can be any length) shows its first lines,
/// the last ending in an ellipsis, and the whole text on hover.
class CompletionToast : public QFrame {
    Q_OBJECT
public:
    /// Lines of the message shown: a few sentences whole, the card still small beside the window.
    static constexpr int maxLines = 8;

    explicit CompletionToast(QWidget *parent = nullptr);

    void setContent(const QIcon &icon, const QString &message);
    QString message() const;
    /// The message as the card shows it: at most maxLines lines, the last cut with an ellipsis.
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
