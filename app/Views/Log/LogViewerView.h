#pragma once

#include <QWidget>

class Logger;
class OwnWrites;
class Prompter;
class LogViewerModel;
class LogEntryDelegate;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

/// The log viewer: a tool row (level and category menus, search, auto-scroll, Clear,
/// Export), the list of shown entries and a status row. All decisions live in
/// LogViewerModel; this widget only binds to it. Each instance has its own filters.
class LogViewerView : public QWidget {
    Q_OBJECT
public:
    /// A viewer of `logger` that asks where to export through `prompter` and notes the export
    /// in `ownWrites` (none: not noted); none of them owned.
    LogViewerView(Logger &logger, Prompter &prompter, OwnWrites *ownWrites, QWidget *parent = nullptr);
    ~LogViewerView() override;

    /// Opens a new top-level viewer window (800 by 600, "ZeltoWorks Log Viewer", centred,
    /// deleted when closed) and brings it to the front.
    static LogViewerView *openWindow(Logger &logger, Prompter &prompter, OwnWrites *ownWrites);

    LogViewerModel &model() const { return *m_model; }
    QComboBox *levelMenu() const { return m_level; }
    QComboBox *categoryMenu() const { return m_category; }
    QLineEdit *searchField() const { return m_search; }
    QCheckBox *autoScrollSwitch() const { return m_autoScroll; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *exportButton() const { return m_export; }
    QListView *list() const { return m_list; }
    LogEntryDelegate *rowDelegate() const { return m_delegate; }
    QLabel *countLabel() const { return m_count; }
    QLabel *logFileLabel() const { return m_logFile; }

protected:
    /// Opened with Auto-scroll on, it starts at the newest entry.
    void showEvent(QShowEvent *event) override;

private:
    void updateStatus();

    LogViewerModel *m_model;
    Prompter &m_prompter;
    QComboBox *m_level;
    QComboBox *m_category;
    QLineEdit *m_search;
    QCheckBox *m_autoScroll;
    QPushButton *m_clear;
    QPushButton *m_export;
    QListView *m_list;
    LogEntryDelegate *m_delegate;
    QLabel *m_count;
    QLabel *m_logFile;
};
