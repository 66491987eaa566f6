#pragma once

#include "ViewModels/Console/ConsoleModel.h"

#include <QPlainTextEdit>

/// The console's text area: plain text in one font and one colour, styled like the terminal.
/// Return and the Up and Down arrows go to the console; every other key edits the text.
class ConsoleView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Shows and drives `model` (not owned; must outlive the view). The application's window is
    /// made by ConsoleWindow (app/).
    explicit ConsoleView(ConsoleModel &model, QWidget *parent = nullptr);


    ConsoleModel &model() { return *m_model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showModelText();
    void applyColours();

    ConsoleModel *m_model;
};
