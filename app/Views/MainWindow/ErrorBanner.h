#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

/// The window's error display: a strip across the top of the window that shows why the last
/// action failed, in the words git or the system gave, until the user dismisses it.
/// Hidden while there is no message.
class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget *parent = nullptr);

    /// Shows `message`, or hides the banner when it is empty.
    void setMessage(const QString &message);
    QString message() const;

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateIcon();

    QLabel *m_icon;
    QLabel *m_text;
    QToolButton *m_dismiss;
};
