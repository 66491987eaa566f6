/*
 * Builds the widgets for editing ZeltoDrive settings and ties them to a shared model. Edits go
 * straight to the model's setters, and the model's changed signal runs a sync lambda that copies
 * its values back into the widgets. Each sync also runs once while its widget is built, so the
 * widget starts with the current state. The lambdas hold the model and the prompter by reference,
 * so both must outlive the widgets that use them.
 */
#include "ZeltoDriveFields.h"

#include "Services/Icons.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Views/GitHub/TokenHelpSheet.h"
#include "Services/Prompter.h"
#include "Views/Common/Announcer.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/SheetLabels.h"


#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ZeltoDriveFields {

QLineEdit *username(ZeltoDriveSettingsModel &model, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("zeltoDriveUsername"));
    field->setAccessibleName(QStringLiteral("GitHub Username"));
    field->setPlaceholderText(QStringLiteral("username"));
    // The comparison matters while the user types: setText moves the cursor to the end and clears
    // the undo history, so it runs only when the model holds something different.
    auto sync = [&model, field] {
        if (field->text() != model.username())
            field->setText(model.username());
    };
    sync();
    // textEdited fires for the user's edits but not for setText, so a sync never feeds its own
    // text back into the model.
    QObject::connect(field, &QLineEdit::textEdited, &model, &ZeltoDriveSettingsModel::setUsername);
    QObject::connect(&model, &ZeltoDriveSettingsModel::changed, field, sync);
    return field;
}

QLineEdit *token(ZeltoDriveSettingsModel &model, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("zeltoDriveToken"));
    field->setAccessibleName(QStringLiteral("GitHub Token"));
    field->setEchoMode(QLineEdit::Password);
    // GitHub's classic token prefix, so the user knows which kind of token belongs here.
    field->setPlaceholderText(QStringLiteral("ghp_xxxxxxxxxxxx"));
    auto sync = [&model, field] {
        // Both conditions are needed: a loaded token that is being saved still leaves the field
        // disabled.
        field->setEnabled(model.tokenLoaded() && !model.isSaving());
        if (field->text() != model.token())
            field->setText(model.token());
    };
    sync();
    QObject::connect(field, &QLineEdit::textEdited, &model, &ZeltoDriveSettingsModel::setToken);
    QObject::connect(&model, &ZeltoDriveSettingsModel::changed, field, sync);
    return field;
}

QLabel *tokenProblem(ZeltoDriveSettingsModel &model, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("zeltoDriveTokenProblem"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #d0312d;"));
    auto sync = [&model, label] {
        QStringList said{model.tokenRefusal(), model.tokenProblem()};
        // Empty texts are dropped before the join, so a single message gets no blank line beside
        // it, and two messages stand on separate lines with the refusal first.
        said.removeAll(QString());
        // A refusal is said, not only drawn, once each time it changes.
        if (label->property("refusal").toString() != model.tokenRefusal()) {
            // The label itself remembers the last refusal, since sync runs on every change of the
            // model. An unset property reads as an empty string, so a first sync without a refusal
            // announces nothing.
            label->setProperty("refusal", model.tokenRefusal());
            Announcer::announce(label, model.tokenRefusal());
        }
        label->setText(said.join(QLatin1Char('\n')));
        label->setVisible(!said.isEmpty());
    };
    sync();
    QObject::connect(&model, &ZeltoDriveSettingsModel::changed, label, sync);
    return label;
}

QPushButton *removeTokenButton(ZeltoDriveSettingsModel &model, Prompter &prompter, QLineEdit *field, QWidget *parent)
{
    auto *remove = new QPushButton(QStringLiteral("Remove Token\u2026"), parent);
    remove->setObjectName(QStringLiteral("zeltoDriveRemoveToken"));
    remove->setAccessibleName(QStringLiteral("Remove ZeltoDrive GitHub Token"));
    QObject::connect(remove, &QPushButton::clicked, remove, [&model, &prompter, field, remove] {
        // The answer is an index into the labels below: 0 for Cancel, 1 for Remove Token. Testing
        // for exactly 1 makes every other result, including -1 for no button, leave the token in
        // place. Changing the order of the labels means changing this test too.
        const int answer = prompter.alert(
            QStringLiteral("Remove the ZeltoDrive token?"),
            QStringLiteral("The GitHub token ZeltoDrive uses is deleted from the keyring."),
            {QStringLiteral("Cancel"), QStringLiteral("Remove Token")}, Prompter::Style::Warning);
        // Back where the keyboard was; after a yes the button goes out of use, and the
        // keyboard goes to the field where a new token is typed.
        if (answer != 1) {
            remove->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The focus moves before the removal, because the model's change can disable this button
        // through sync while it would still hold the keyboard.
        field->setFocus(Qt::OtherFocusReason);
        model.removeToken();
    });
    auto sync = [&model, remove] { setEnabledKeepingFocus(remove, model.canRemoveToken()); };
    sync();
    QObject::connect(&model, &ZeltoDriveSettingsModel::changed, remove, sync);
    return remove;
}

QWidget *pathRow(ZeltoDriveSettingsModel &model, Prompter &prompter, const QString &chooserTitle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("zeltoDrivePath"));
    field->setAccessibleName(QStringLiteral("ZeltoDrive Local Path"));
    field->setPlaceholderText(QStringLiteral("~/ZeltoDrive"));
    auto *browse = new QPushButton(QStringLiteral("Browse..."), row);
    browse->setObjectName(QStringLiteral("zeltoDriveBrowse"));
    layout->addWidget(field, 1);
    layout->addWidget(browse);
    // While the user types, the field is theirs: the tab would otherwise put the default
    // folder back the moment the last character goes.
    auto sync = [&model, field] {
        // A change of the model that arrives while the field has focus is skipped here, and
        // editingFinished catches up once the user leaves. Return emits that signal too, but the
        // focus is then still in the field, so the text stays as typed.
        if (!field->hasFocus() && field->text() != model.path())
            field->setText(model.path());
    };
    sync();
    QObject::connect(field, &QLineEdit::textEdited, &model, &ZeltoDriveSettingsModel::setPath);
    QObject::connect(field, &QLineEdit::editingFinished, field, sync);
    QObject::connect(&model, &ZeltoDriveSettingsModel::changed, field, sync);
    QObject::connect(browse, &QPushButton::clicked, row, [&model, &prompter, field, chooserTitle] {
        // The text is set directly, since sync would skip it if the field had the focus. A false
        // result leaves the field untouched.
        if (model.choosePath(prompter, chooserTitle))
            field->setText(model.path());
    });
    return row;
}

QWidget *tokenHelpButton(ZeltoDriveSettingsModel &model, QWidget *parent)
{
    auto *help = new QToolButton(parent);
    help->setObjectName(QStringLiteral("zeltoDriveTokenHelp"));
    help->setAutoRaise(true);
    help->setIcon(Icons::icon(QStringLiteral("questionmark.circle"), QColor(0x45, 0xB7, 0xD1)));
    help->setToolTip(QStringLiteral("How to create a personal access token"));
    help->setAccessibleName(QStringLiteral("How to create a personal access token"));
    QObject::connect(help, &QToolButton::clicked, help, [&model, help] {
        // Each click makes a new sheet, owned by the button's window. open() returns at once, so
        // the sheet can't live on the stack; WA_DeleteOnClose frees it when it closes, instead of
        // letting sheets pile up until the window goes.
        auto *sheet = new TokenHelpSheet(model.gitHubWebRoot(), help->window(),
                                         TokenHelpSheet::Purpose::zeltoDrive);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    return help;
}

QWidget *headline(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setPixmap(Icons::icon(symbol).pixmap(16, 16));
    layout->addWidget(icon);
    layout->addWidget(SheetLabels::headline(text, row));
    // The stretch takes the spare width, which keeps the symbol and the text together at the
    // leading edge.
    layout->addStretch(1);
    return row;
}

} // namespace ZeltoDriveFields
