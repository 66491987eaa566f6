#pragma once

#include "ViewModels/Terminal/TerminalSession.h"

#include <QTextEdit>

class Prompter;
class QPushButton;
class TerminalDisplay;

/// The terminal panel under the detail view: the shell's text and the panel's messages in one
/// text view. Only the command line after the last prompt can be edited: typing anywhere else
/// goes to its end; Return sends what follows the prompt on the last line. The prompt names the
/// toolbar's current provider; showing the panel gives it the keyboard focus.
class TerminalPanel : public QTextEdit {
    Q_OBJECT
public:
    /// Draws as `display` says and asks before typing an install line through `prompter`
    /// (neither owned).
    TerminalPanel(TerminalDisplay &display, Prompter &prompter, TerminalSession::Options options,
                  QWidget *parent = nullptr);

    TerminalSession &session() { return *m_session; }
    /// Shown while the provider's tool is missing; asks before typing its install line.
    QPushButton *installButton() const { return m_install; }
    /// The colour and the font of appended text, read from the display at each append.
    QColor textColor(bool isError) const;
    QFont textFont() const;
    /// Whether the panel may go now: hiding it ends its shell, so while a command runs or a line
    /// is typed and not run, the user is asked first (Cancel the default), told what will end.
    bool mayEnd();
    /// What is typed after the last prompt and not run yet.
    QString typedLine() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void appendText(const QString &text, bool isError);
    void applyBackground();
    void confirmInstall();
    void placeInstall();
    /// Moves the cursor onto the command line when it (or its selection) lies in the output.
    void keepCursorOnCommandLine();

    TerminalDisplay &m_display;
    Prompter &m_prompter;
    TerminalSession *m_session;
    QPushButton *m_install;
    static constexpr int kInstallMargin = 8;
    /// Where the command line starts: everything before it is output.
    int m_inputStart = 0;
};
