#pragma once

#include "ViewModels/Console/ConsoleModel.h"

#include <QPlainTextEdit>
#include <optional>

struct AppServices;

/// The console's text area: plain text in one font and one colour, styled like the terminal.
/// Return and the Up and Down arrows go to the console; every other key edits the text.
class ConsoleView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Shows and drives `model` (not owned; must outlive the view).
    explicit ConsoleView(ConsoleModel &model, QWidget *parent = nullptr);

    /// The hooks of the running application: the `zelto` beside it or on PATH, the provider
    /// keys of `services`, the system clipboard.
    static ConsoleModel::Hooks applicationHooks(const AppServices &services);
    /// A new "ZeltoWorks CLI Console" window of 800 x 600, centred and in front.
    static QWidget *openWindow(const AppServices &services, const std::optional<QString> &workingDirectory);

    ConsoleModel &model() { return *m_model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showModelText();
    void applyColours();

    ConsoleModel *m_model;
};
