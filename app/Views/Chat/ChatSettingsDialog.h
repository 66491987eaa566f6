#pragma once

#include <QDialog>

class ChatWindowModel;
class QLabel;
class QLineEdit;
class QPushButton;

/// The chat window's settings sheet: the Anthropic API key its tool is started with, masked.
/// Save stores it in the keyring and closes (a refusal is shown and the sheet stays open);
/// Cancel closes and changes nothing. Return in the key field does neither.
class ChatSettingsDialog : public QDialog {
public:
    ChatSettingsDialog(ChatWindowModel &model, QWidget *parent = nullptr);

    QLineEdit *keyField() const { return m_key; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }

    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ChatWindowModel &m_model;
    QLineEdit *m_key;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
