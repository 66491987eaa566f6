/*
 * Asks the user questions through modal Qt dialogs and hands the answers back as plain values.
 * Each call builds its dialog over the active window, blocks until it closes and then reads the
 * result. The text and file questions return nullopt when the user backs out, so callers can tell
 * that from an answer; alert returns the position of the button pressed. The name-and-type
 * question is split in two: makeTextChoiceDialog builds the dialog and textInputWithChoice runs
 * it, finding the fields again by object name.
 */
#include "WidgetPrompter.h"

#include <Views/FixedRichText.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {
// Looked up at the time of each question, as the active window changes. It is null while no window
// of the application is active, and the dialog then opens without a parent.
QWidget *dialogParent() { return QApplication::activeWindow(); }
} // namespace

// Returns the index into `buttons` of the button pressed, or -1 when the box reports none of them.
int WidgetPrompter::alert(const QString &title, const QString &message, const QStringList &buttons, Style style)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("ZeltoWorks"));
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(message);
    // The title is escaped into our markup; the message carries git's output and the names it
    // mentions, shown as text.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        FixedRichText::mark(label);
    // QMessageBox makes this label when it is given informative text, so the lookup has to follow
    // setInformativeText. With an empty message there may be no label, hence the null check.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setIcon(style == Style::Critical  ? QMessageBox::Critical
                : style == Style::Warning ? QMessageBox::Warning
                                          : QMessageBox::Information);
    // An empty list becomes a single OK, whose index is 0.
    const QStringList labels = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    QList<QAbstractButton *> added;
    for (int i = 0; i < labels.size(); ++i) {
        const bool isCancel = labels.at(i) == QStringLiteral("Cancel");
        // The first position wins over the name: with {"Cancel", "Remove Key"}, Cancel gets
        // AcceptRole and Remove Key gets ActionRole. The roles affect how the platform arranges
        // the buttons, not the value returned.
        QPushButton *button = box.addButton(labels.at(i), i == 0 ? QMessageBox::AcceptRole
                                                           : isCancel ? QMessageBox::RejectRole
                                                                      : QMessageBox::ActionRole);
        if (i == 0)
            box.setDefaultButton(button);
        // Escape and closing the box count as Cancel, or as the sole button where there is just
        // one. In {"Cancel", "Remove Key"} Cancel is both the default and the escape button, so
        // Enter and Escape both give 0.
        if (isCancel || labels.size() == 1)
            box.setEscapeButton(button);
        added << button;
    }
    box.exec();
    // Counted in the caller's order, which can differ from the order on screen.
    return int(added.indexOf(box.clickedButton()));
}

std::optional<QString> WidgetPrompter::textInput(const QString &title, const QString &message,
                                                 const QString &initialText, const QString &okLabel)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(message);
    // findChildren sees only labels that exist already, so this comes after setLabelText. Plain
    // text keeps markup in the message from being interpreted.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(initialText);
    dialog.setOkButtonText(okLabel);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting an empty field returns an empty string, not nullopt.
    return dialog.textValue();
}

std::optional<QString> WidgetPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    // Qt reports a cancelled file dialog as an empty path; the three choosers turn that into
    // nullopt.
    const QString folder = QFileDialog::getExistingDirectory(dialogParent(), title, startFolder);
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

// Builds the dialog without showing it. The caller runs it and owns it, even when `parent` is set.
QDialog *WidgetPrompter::makeTextChoiceDialog(const QString &title, const QString &message, const QStringList &choices,
                                              int initialChoice, const QString &okLabel, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto *form = new QFormLayout(dialog);
    auto *label = new QLabel(message, dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    form->addRow(label);
    auto *text = new QLineEdit(dialog);
    text->setObjectName(QStringLiteral("textValue"));
    form->addRow(QStringLiteral("Name:"), text);
    auto *choice = new QComboBox(dialog);
    choice->setObjectName(QStringLiteral("choice"));
    choice->addItems(choices);
    // An initial choice outside the list moves to the nearest end: with three choices, 7 selects
    // index 2 and -1 selects index 0.
    choice->setCurrentIndex(qBound(0, initialChoice, int(choices.size()) - 1));
    choice->setEnabled(!choices.isEmpty());
    form->addRow(QStringLiteral("Type:"), choice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(okLabel);
    // The field starts empty and textChanged does not fire until it is edited, so OK has to be
    // disabled by hand here. Afterwards a name of blanks alone keeps it disabled.
    ok->setEnabled(false);
    QObject::connect(text, &QLineEdit::textChanged, ok, [ok](const QString &t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    text->setFocus();
    return dialog;
}

std::optional<std::pair<QString, int>> WidgetPrompter::textInputWithChoice(const QString &title, const QString &message,
                                                                         const QStringList &choices, int initialChoice,
                                                                         const QString &okLabel)
{
    // The unique_ptr deletes the dialog on both return paths; a deleted child leaves its parent's
    // list, so the parent does not delete it again.
    std::unique_ptr<QDialog> dialog(makeTextChoiceDialog(title, message, choices, initialChoice, okLabel, dialogParent()));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // These names must match the object names set in makeTextChoiceDialog.
    const auto *text = dialog->findChild<QLineEdit *>(QStringLiteral("textValue"));
    const auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("choice"));
    // The name is returned as typed, with surrounding blanks, since trimming only decides whether
    // OK is enabled. Without choices the caller gets its own initialChoice back.
    return std::make_pair(text->text(), choices.isEmpty() ? initialChoice : choice->currentIndex());
}
