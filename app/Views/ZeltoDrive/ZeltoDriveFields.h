#pragma once

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;
class ZeltoDriveSettingsModel;

/// The ZeltoDrive fields the sheet and the settings tab both show, each bound to the one
/// model: it shows the model's value and hands every edit to it.
namespace ZeltoDriveFields {

/// The GitHub user name.
QLineEdit *username(ZeltoDriveSettingsModel &model, QWidget *parent);
/// The masked token field; it waits (disabled) until the stored token has been read.
QLineEdit *token(ZeltoDriveSettingsModel &model, QWidget *parent);
/// Why the token could not be read or stored, in red; hidden while there is nothing to say.
QLabel *tokenProblem(ZeltoDriveSettingsModel &model, QWidget *parent);
/// "Remove Token…": asks `prompter` first (Cancel is the default), then removes the stored
/// token; the keyboard goes back to the button, or after a yes to `field`. Enabled while a
/// token is stored.
QPushButton *removeTokenButton(ZeltoDriveSettingsModel &model, Prompter &prompter, QLineEdit *field, QWidget *parent);
/// The folder field and its "Browse..." button, which asks `prompter` for the folder under
/// `chooserTitle`.
QWidget *pathRow(ZeltoDriveSettingsModel &model, Prompter &prompter, const QString &chooserTitle, QWidget *parent);
/// The small round help button beside the token caption; opens the token help sheet.
QWidget *tokenHelpButton(ZeltoDriveSettingsModel &model, QWidget *parent);
/// A headline with a symbol before it ("link.circle.fill", …).
QWidget *headline(const QString &symbol, const QString &text, QWidget *parent);

} // namespace ZeltoDriveFields
