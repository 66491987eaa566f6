#pragma once

#include "ViewModels/Terminal/TerminalSession.h"

#include <QTextEdit>

class Preferences;
class QPushButton;

/// The terminal panel under the detail view: the shell's text and the panel's messages in
/// one editable text view; Return sends what follows the prompt on the last line.
class TerminalPanel : public QTextEdit {
    Q_OBJECT
public:
    TerminalPanel(Preferences &prefs, TerminalSession::Options options, QWidget *parent = nullptr);

    TerminalSession &session() { return *m_session; }
    /// Shown while the provider's tool is missing; asks before typing its install line.
    QPushButton *installButton() const { return m_install; }
    /// The colour and the font of appended text, read from the preferences at each append.
    QColor textColor(bool isError) const;
    QFont textFont() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendText(const QString &text, bool isError);
    void applyBackground();
    void confirmInstall();

    Preferences &m_prefs;
    TerminalSession *m_session;
    QPushButton *m_install;
};
