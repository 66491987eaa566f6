/*
 * Asks the user questions through modal dialogs and turns each answer into a plain value. An alert
 * answers with the index of the chosen button, the other prompts with an optional that is empty
 * when the user cancels. Each call blocks in a nested event loop until its dialog closes. An alert
 * first makes its texts' control characters visible, then goes to a message box or, when long, to
 * a dialog with a scrolling text. The two dialogs with a text field are built by static functions
 * apart from the code that runs them, so they can be made without being run.
 */
#include "WidgetPrompter.h"

#include <Platform/VisibleText.h>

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
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QPushButton>

#include <memory>

namespace {
// Null when no window of the application is active; the dialog then opens without a parent.
QWidget *dialogParent() { return QApplication::activeWindow(); }

// The icon themes this application meets do not agree on alert icons (one fills the gap for a
// missing warning icon with a light bulb), so the three kinds are drawn here: a red disc for an
// error, an amber triangle for a warning, a blue disc for information.
QPixmap alertPixmap(Prompter::Style style, qreal dpr)
{
    constexpr int size = 48;
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 96 x 96,
    // while the drawing below still counts in 48.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The 3-pixel margin leaves a square from 3 to 45, so the triangle has its tip at (24, 3) and
    // its base at y = 45.
    const QRectF box(3, 3, size - 6, size - 6);
    QString mark = QStringLiteral("!");
    switch (style) {
    case Prompter::Style::Critical:
        painter.setBrush(QColor(0xD9, 0x30, 0x25));
        painter.drawEllipse(box);
        break;
    case Prompter::Style::Warning: {
        painter.setBrush(QColor(0xF0, 0xA0, 0x20));
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        painter.drawPath(triangle);
        break;
    }
    case Prompter::Style::Informational:
        painter.setBrush(QColor(0x2F, 0x7F, 0xE0));
        painter.drawEllipse(box);
        mark = QStringLiteral("i");
        break;
    }
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size / 2);
    painter.setFont(font);
    // White would read poorly on the amber, so the warning's mark is dark.
    painter.setPen(style == Prompter::Style::Warning ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
    // A triangle is widest at its base, so its mark sits lower: moving the top edge down by 6
    // moves the centre down by 3, from 24 to 27.
    painter.drawText(box.adjusted(0, style == Prompter::Style::Warning ? size / 8.0 : 0, 0, 0), Qt::AlignCenter, mark);
    return pixmap;
}

// Matches this exact text only, case included. A label that matches gets the reject role, unless
// it comes first, and is what Escape answers with.
bool isCancel(const QString &label) { return label == QStringLiteral("Cancel"); }

// A message box grows with its text until it leaves the screen and its buttons with it; a long
// message (a list of changes, say) is shown whole in a scrolling text area instead.
bool needsScrolling(const QString &message)
{
    // Either limit is enough: 15 line breaks make 16 lines, and a single line scrolls from 1501
    // characters on.
    return message.count(QLatin1Char('\n')) >= 15 || message.size() > 1500;
}

// Expects texts already made visible by alert() and at least one label. Returns an index into
// `labels`, or -1 when the dialog is dismissed and no label can stand for that.
int scrollingAlert(const QString &title, const QString &message, const QStringList &labels, Prompter::Style style)
{
    QDialog dialog(dialogParent());
    dialog.setWindowTitle(QStringLiteral("ZeltoWorks"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(&dialog);
    icon->setPixmap(alertPixmap(style, dialog.devicePixelRatioF()));
    auto *heading = new QLabel(title, &dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    head->addWidget(icon);
    head->addWidget(heading, 1);
    layout->addLayout(head);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setReadOnly(true);
    text->setPlainText(message);
    text->setMinimumSize(560, 320);
    layout->addWidget(text, 1);
    auto *box = new QDialogButtonBox(&dialog);
    int chosen = -1;
    for (int i = 0; i < labels.size(); ++i) {
        // The first label is the accepting one whatever it says; the check for Cancel applies from
        // the second on.
        QPushButton *button = box->addButton(labels.at(i), i == 0 ? QDialogButtonBox::AcceptRole
                                                             : isCancel(labels.at(i)) ? QDialogButtonBox::RejectRole
                                                                                       : QDialogButtonBox::ActionRole);
        // The index is stored before the dialog ends, and every button, Cancel too, ends it as
        // accepted. A rejected result therefore means Escape or the window's close button.
        // Capturing the locals by reference holds because exec() returns before they go out of
        // scope.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = i;
            dialog.done(QDialog::Accepted);
        });
        if (i == 0) {
            // Enter presses the first button; the focus is put there too, as the text area would
            // otherwise be able to take it.
            button->setDefault(true);
            button->setFocus();
        }
    }
    layout->addWidget(box);
    if (dialog.exec() == QDialog::Accepted)
        return chosen;
    // Escape answers as the message box's escape button would: Cancel, or the only button.
    const qsizetype cancel = labels.indexOf(QStringLiteral("Cancel"));
    // With Delete and Cancel this gives 1, with OK alone 0, and with Delete and Keep -1, so
    // callers must be ready for an answer that is no button.
    return cancel >= 0 ? int(cancel) : labels.size() == 1 ? 0 : -1;
}

} // namespace

int WidgetPrompter::alert(const QString &givenTitle, const QString &givenMessage, const QStringList &buttons,
                          Style style)
{
    // Every alert passes here: the names and git's output a message quotes are shown with their
    // controls and bidirectional controls visible, its own lines kept.
    const QString title = VisibleText::of(givenTitle);
    // Done before the length is measured, so the choice between box and scrolling dialog is made
    // on the text that is shown.
    const QString message = VisibleText::of(givenMessage, VisibleText::Lines::kept);
    if (needsScrolling(message))
        return scrollingAlert(title, message, buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons, style);
    QMessageBox box(dialogParent());
    box.setWindowTitle(QStringLiteral("ZeltoWorks"));
    // The title is escaped because the box reads this text as rich text; a name holding a < would
    // otherwise be taken for a tag.
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setTextFormat(Qt::RichText);
    box.setInformativeText(message);
    // The title is escaped into our markup; the message carries git's output and the names it
    // mentions, shown as text.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        FixedRichText::mark(label);
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setIconPixmap(alertPixmap(style, box.devicePixelRatioF()));
    // An empty list would leave the box without a button of ours, so it gets an OK, whose index is
    // 0.
    const QStringList labels = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    QList<QAbstractButton *> added;
    for (int i = 0; i < labels.size(); ++i) {
        const bool cancel = isCancel(labels.at(i));
        QPushButton *button = box.addButton(labels.at(i), i == 0 ? QMessageBox::AcceptRole
                                                           : cancel ? QMessageBox::RejectRole
                                                                    : QMessageBox::ActionRole);
        if (i == 0)
            box.setDefaultButton(button);
        // A lone button answers Escape as well, having no alternative. With several buttons and no
        // Cancel, none is set here.
        if (cancel || labels.size() == 1)
            box.setEscapeButton(button);
        added << button;
    }
    box.exec();
    // The position in `added` equals the position in `labels`, as both grow in the same loop. A
    // box closed without a clicked button gives -1.
    return int(added.indexOf(box.clickedButton()));
}

// The dialog is returned without being run; a caller that passes no parent has to delete it.
QInputDialog *WidgetPrompter::makeTextDialog(const QString &title, const QString &message, const QString &initialText,
                                             const QString &okLabel, const QString &placeholder, QWidget *parent)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(message);
    // Runs after the label text is set, so the message's label exists by now; markup in it is then
    // shown as typed.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // Choosing the text mode is what makes the dialog build its line edit.
    dialog->setTextValue(initialText);
    if (auto *field = dialog->findChild<QLineEdit *>())
        field->setPlaceholderText(placeholder);
    dialog->setOkButtonText(okLabel);
    return dialog;
}

std::optional<QString> WidgetPrompter::textInput(const QString &title, const QString &message,
                                                 const QString &initialText, const QString &okLabel,
                                                 const QString &placeholder)
{
    // Deleted on return rather than with the parent window, which may live on for the whole
    // session.
    std::unique_ptr<QInputDialog> dialog(makeTextDialog(title, message, initialText, okLabel, placeholder, dialogParent()));
    // Cancelling gives no value, while accepting an empty field gives an empty string; callers
    // have to tell the two apart, as OK is not held back here.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->textValue();
}

std::optional<QString> WidgetPrompter::chooseFolder(const QString &title, const QString &startFolder)
{
    // Qt answers a cancelled dialog with an empty string; it becomes no value, so a returned path
    // is not empty. The two file choosers below do the same.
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
    // Only a path is chosen, and nothing is written. Qt's dialog itself asks before an existing
    // file is taken.
    const QString file = QFileDialog::getSaveFileName(dialogParent(), title, suggestedPath, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

// Builds the dialog without running it. The object names given to the field and the pop-up are how
// textInputWithChoice() finds them again, so they must change in both places.
QDialog *WidgetPrompter::makeTextChoiceDialog(const QString &title, const QString &message, const QStringList &choices,
                                              int initialChoice, const QString &okLabel, QWidget *parent,
                                              const QString &placeholder)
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
    text->setPlaceholderText(placeholder);
    form->addRow(QStringLiteral("Name:"), text);
    auto *choice = new QComboBox(dialog);
    choice->setObjectName(QStringLiteral("choice"));
    choice->addItems(choices);
    // An index outside the list is pulled to its nearest end: with three choices, 5 selects 2 and
    // -3 selects 0.
    choice->setCurrentIndex(qBound(0, initialChoice, int(choices.size()) - 1));
    choice->setEnabled(!choices.isEmpty());
    form->addRow(QStringLiteral("Type:"), choice);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(okLabel);
    // The field starts empty and has sent no change yet, so the button's first state must be set
    // by hand.
    ok->setEnabled(false);
    // Spaces alone count as blank. With the button as context, the connection ends when the button
    // is destroyed.
    QObject::connect(text, &QLineEdit::textChanged, ok, [ok](const QString &t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    // Typing can start at once in the name field.
    text->setFocus();
    return dialog;
}

std::optional<std::pair<QString, int>> WidgetPrompter::textInputWithChoice(const QString &title, const QString &message,
                                                                         const QStringList &choices, int initialChoice,
                                                                         const QString &okLabel,
                                                                         const QString &placeholder)
{
    std::unique_ptr<QDialog> dialog(
        makeTextChoiceDialog(title, message, choices, initialChoice, okLabel, dialogParent(), placeholder));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const auto *text = dialog->findChild<QLineEdit *>(QStringLiteral("textValue"));
    const auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("choice"));
    // The text comes back as typed: trimming decides only whether OK is enabled, so " a " keeps
    // its spaces. Without choices the pop-up has no index to offer, and the caller gets its own
    // `initialChoice` back unbounded.
    return std::make_pair(text->text(), choices.isEmpty() ? initialChoice : choice->currentIndex());
}
