#pragma once

#include <QDialog>

class ExecutionSheetModel;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
struct ExecutionLogEntry;

/// The "Execute with Anthropic" sheet: the spec's name, the run's counters, its log as it
/// grows, a progress row while it runs, and the footer (Cancel / Start Execution, then
/// Discard Changes / Keep Changes). Shows what its model says; decides nothing itself.
class ExecutionSheet : public QDialog {
    Q_OBJECT
public:
    /// A sheet over `model` (not owned; must outlive the sheet).
    explicit ExecutionSheet(ExecutionSheetModel &model, QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *keepButton() const { return m_keep; }
    QListWidget *logList() const { return m_log; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *roundsLabel() const { return m_rounds; }
    QLabel *filesLabel() const { return m_files; }
    QListWidget *fileList() const { return m_fileList; }
    /// The heading: what the sheet does, then how the latest run ended.
    QLabel *titleLabel() const { return m_title; }
    /// The status line of the latest run's end (hidden until one ended).
    QLabel *endingLabel() const { return m_ending; }

protected:
    void reject() override;

private:
    void sync();
    void appendLog(const ExecutionLogEntry &entry);

    ExecutionSheetModel &m_model;
    QLabel *m_title;
    QLabel *m_ending;
    QToolButton *m_close;
    QLabel *m_rounds;
    QLabel *m_tokens;
    QLabel *m_cost;
    QLabel *m_files;
    QListWidget *m_fileList;
    QListWidget *m_log;
    QWidget *m_progressRow;
    QLabel *m_progress;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_start;
    QPushButton *m_discard;
    QPushButton *m_keep;
    QString m_announcedEnding;
    QString m_announcedError;
};
