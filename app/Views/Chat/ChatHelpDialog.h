#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QPushButton;

/// The chat window's help sheet about the command-line tool: a fixed 600 by 700 page whose five
/// sections scroll between a header and a footer with "Documentation" and "Close".
class ChatHelpDialog : public QDialog {
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    /// `openUrl` opens the documentation (the desktop's browser when not given).
    explicit ChatHelpDialog(QWidget *parent = nullptr, UrlOpener openUrl = {});

    QPushButton *documentationButton() const { return m_documentation; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_documentation;
    QPushButton *m_close;
};
