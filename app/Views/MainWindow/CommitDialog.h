#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

struct AppServices;
class CommitDialogViewModel;
class CommitFileRows;
class MainWindowViewModel;
class CommitMessageGenerator;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class QWidget;

/// The commit sheet: message editor with AI generation, the changed files with check boxes,
/// Cancel and Commit. Binds to a CommitDialogViewModel made from the window's state; the
/// window closes it after a successful commit.
class CommitDialog : public QDialog {
    Q_OBJECT
public:
    /// `generator` may be null (no AI helper).
    CommitDialog(MainWindowViewModel &window, const AppServices &services, CommitMessageGenerator *generator,
                 QWidget *parent = nullptr);
    ~CommitDialog() override;

    CommitDialogViewModel &viewModel() const { return *m_model; }

    void sync();

private Q_SLOTS:
    /// Puts a Mark Resolved button on each conflicted row of the rows the model lists now.
    void buildRows();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    MainWindowViewModel &m_window;
    std::unique_ptr<CommitDialogViewModel> m_model;
    QPushButton *m_generate = nullptr;
    QLabel *m_spinner = nullptr;
    QPushButton *m_stopGenerating = nullptr;
    QWidget *m_notes = nullptr;
    QLineEdit *m_notesField = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_analyzing = nullptr;
    QWidget *m_offer = nullptr; ///< the generated message that waits beside typed edits
    QLabel *m_count = nullptr;
    QLabel *m_operation = nullptr;
    QTreeView *m_list = nullptr;
    CommitFileRows *m_rows = nullptr;
    QList<QPointer<QPushButton>> m_resolveButtons; ///< the conflicted rows' buttons
    QPushButton *m_cancel = nullptr;
    QPushButton *m_commit = nullptr;
    bool m_appeared = false;
    bool m_rowsWaiting = false; ///< a refresh finished during the commit; its rows come after
};
