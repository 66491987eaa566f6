#pragma once

#include <QWidget>
#include <functional>

class MainWindowViewModel;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QToolButton;

/// The window's sidebar in Code Mode: the All Files / Changes switch and the update button,
/// the change summary, the commit block of the Changes view, the file tree and the agent
/// sessions. Which blocks show and what is enabled comes from SidebarPresenter; the tree and
/// the summary are the replaceable areas of MainWindowSlots.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    /// Makes one of the window's areas (MainWindowSlots) on the parent it is given.
    using AreaFactory = std::function<QWidget *(QWidget *parent)>;
    SidebarView(MainWindowViewModel &model, const AreaFactory &changeSummary, const AreaFactory &fileTree,
                QWidget *parent = nullptr);

    void sync();

private:
    MainWindowViewModel &m_model;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_content = nullptr;
    QToolButton *m_allFiles = nullptr;
    QToolButton *m_changes = nullptr;
    QToolButton *m_update = nullptr;
    QWidget *m_summaryBlock = nullptr;
    QWidget *m_changesBlock = nullptr;
    QPushButton *m_commit = nullptr;
    QPushButton *m_push = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QWidget *m_sessionsBlock = nullptr;
    QListWidget *m_sessions = nullptr;
};
