#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class TipOfTheDayManager;

/// The tip of the day sheet, 500 x 350: the manager's current tip with its category badge,
/// Previous / Next through the list (stopping at its ends), the "Show tips on startup" toggle
/// and Close, the default button. Everything shown comes from the manager and follows its
/// changed() signal; the buttons call the manager.
class TipOfTheDaySheet : public QDialog {
    Q_OBJECT
public:
    explicit TipOfTheDaySheet(TipOfTheDayManager &manager, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void sync();

    TipOfTheDayManager &m_manager;
    QWidget *m_content = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_badgeIcon = nullptr;
    QLabel *m_badgeText = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QCheckBox *m_showOnStartup = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_close = nullptr;
};
