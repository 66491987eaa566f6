#pragma once

#include "Services/Prompter.h"

class QDialog;
class QInputDialog;
class QWidget;

/// The application's Prompter: QMessageBox, QInputDialog and QFileDialog, each
/// modal over the active window. `title` is shown as the alert's heading and
/// `message` as its explanation.
class WidgetPrompter final : public Prompter {
public:
    /// The dialog textInput runs: its line edit starts with `initialText` and, while empty,
    /// shows `placeholder`.
    static QInputDialog *makeTextDialog(const QString &title, const QString &message, const QString &initialText,
                                        const QString &okLabel, const QString &placeholder, QWidget *parent);
    /// The dialog textInputWithChoice runs: a line edit ("textValue", showing `placeholder`
    /// while empty) and a pop-up of `choices` ("choice"), whose OK button stays disabled while
    /// the text is blank.
    static QDialog *makeTextChoiceDialog(const QString &title, const QString &message, const QStringList &choices,
                                         int initialChoice, const QString &okLabel, QWidget *parent,
                                         const QString &placeholder = {});

    int alert(const QString &title, const QString &message, const QStringList &buttons, Style style) override;
    std::optional<QString> textInput(const QString &title, const QString &message, const QString &initialText,
                                     const QString &okLabel, const QString &placeholder) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &startFolder) override;
    std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder,
                                          const QString &filter) override;
    std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                          const QString &filter) override;
    std::optional<std::pair<QString, int>> textInputWithChoice(const QString &title, const QString &message,
                                                               const QStringList &choices, int initialChoice,
                                                               const QString &okLabel, const QString &placeholder) override;
};
