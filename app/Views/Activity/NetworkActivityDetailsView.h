#pragma once

#include <QFrame>

class NetworkActivityPresenter;
class QVBoxLayout;

/// The popover listing every running operation, oldest first, with its icon,
/// description, progress (when known) and the time since it started.
/// The elapsed times are computed when the list is rebuilt, not on a timer.
class NetworkActivityDetailsView : public QFrame {
    Q_OBJECT
public:
    explicit NetworkActivityDetailsView(NetworkActivityPresenter &presenter, QWidget *parent = nullptr);

    /// The descriptions shown, in row order (for tests).
    QStringList rowDescriptions() const;

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    NetworkActivityPresenter &m_presenter;
    QVBoxLayout *m_rows;
    QStringList m_descriptions;
};
