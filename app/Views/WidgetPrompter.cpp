/*
 * Puts questions to the user through Qt's stock dialogs and turns each outcome into a plain value.
 * Every call blocks in the dialog's own event loop until the user answers, so other events are
 * handled meanwhile. A dismissed input or file dialog comes back as nullopt, while an alert
 * answers with a position in the caller's button list.
 */
#include "WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Looked up anew for each dialog; with no active window it is null and the dialog has no parent.
QWidget *dialogParent() { return QApplication::activeWindow(); }
} // namespace

int WidgetPrompter::alert(const QString &title, const QString &message, const QStringList &buttons, Style style)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("ZeltoWorks"));
    // The heading is rich text, so the title is escaped: "a<b" shows as typed instead of opening a
    // tag.
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(message);
    box.setIcon(style == Style::Critical  ? QMessageBox::Critical
                : style == Style::Warning ? QMessageBox::Warning
                                          : QMessageBox::Information);
    const QStringList labels = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    QList<QAbstractButton *> added;
    // The first label is the default button and takes AcceptRole even if it is "Cancel". Escape is
    // tied to "Cancel", or to a lone button whatever its label.
    for (int i = 0; i < labels.size(); ++i) {
        const bool isCancel = labels.at(i) == QStringLiteral("Cancel");
        QPushButton *button = box.addButton(labels.at(i), i == 0 ? QMessageBox::AcceptRole
                                                           : isCancel ? QMessageBox::RejectRole
                                                                      : QMessageBox::ActionRole);
        if (i == 0)
            box.setDefaultButton(button);
        if (isCancel || labels.size() == 1)
            box.setEscapeButton(button);
        added << button;
    }
    box.exec();
    // The index follows the caller's order, not the platform's layout on screen: {"Cancel",
    // "Remove"} gives 1 for Remove. It is -1 when no button was clicked.
    return int(added.indexOf(box.clickedButton()));
}

std::optional<QString> WidgetPrompter::textInput(const QString &title, const QString &message,
                                                 const QString &initialText, const QString &okLabel)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(message);
    dialog.setTextValue(initialText);
    dialog.setOkButtonText(okLabel);
    // Accepting an empty field returns an empty string, which callers can tell apart from nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> WidgetPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(), title, startFolder);
    // Qt reports a cancelled chooser as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> WidgetPrompter::chooseOpenFile(const QString &title, const QString &startFolder,
                                                      const QString &filter)
{
    const QString file = QFileDialog::getOpenFileName(dialogParent(), title, startFolder, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> WidgetPrompter::chooseSaveFile(const QString &title, const QString &suggestedPath,
                                                      const QString &filter)
{
    const QString file = QFileDialog::getSaveFileName(dialogParent(), title, suggestedPath, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}
