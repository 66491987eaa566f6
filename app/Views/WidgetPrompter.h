#pragma once

#include "Services/Prompter.h"

/// The application's Prompter: QMessageBox, QInputDialog and QFileDialog, each
/// modal over the active window. `title` is shown as the alert's heading and
/// `message` as its explanation.
class WidgetPrompter final : public Prompter {
public:
    int alert(const QString &title, const QString &message, const QStringList &buttons, Style style) override;
    std::optional<QString> textInput(const QString &title, const QString &message, const QString &initialText,
                                     const QString &okLabel) override;
    std::optional<QString> chooseFolder(const QString &title, const QString &startFolder) override;
    std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder,
                                          const QString &filter) override;
    std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                          const QString &filter) override;
};
