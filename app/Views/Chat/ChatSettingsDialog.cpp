#include "ChatSettingsDialog.h"

#include "ChatOutputRow.h"
#include "ViewModels/Chat/ChatWindowModel.h"
#include "Views/Common/SheetLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

ChatSettingsDialog::ChatSettingsDialog(ChatWindowModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(QStringLiteral("Zelto CLI Settings"));
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    auto *title = new QLabel(QStringLiteral("Zelto CLI Settings"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *keyColumn = new QVBoxLayout;
    keyColumn->setSpacing(8);
    keyColumn->addWidget(SheetLabels::headline(QStringLiteral("Anthropic API Key"), this));
    m_key = new QLineEdit(model.apiKey(), this);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("sk-ant-..."));
    m_key->setAccessibleName(QStringLiteral("Anthropic API Key"));
    keyColumn->addWidget(m_key);
    keyColumn->addWidget(SheetLabels::secondary(
        QStringLiteral("Your API key is kept in your keyring and handed only to the Zelto CLI this window starts."),
        this));
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, ChatOutputRow::toneColor(ChatWindowModel::Tone::red, palette()));
    m_error->setPalette(errorPalette);
    m_error->hide();
    keyColumn->addWidget(m_error);
    layout->addLayout(keyColumn);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    // Neither button answers a plain Return: a key is pasted, then saved on purpose.
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    m_cancel->setToolTip(QStringLiteral("Cancel (Ctrl+Esc)"));
    m_save->setToolTip(QStringLiteral("Save (Ctrl+Return)"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ChatSettingsDialog::save);
}

void ChatSettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // Ctrl with Escape or Return, from anywhere in the sheet (the key field passes Return on).
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            save();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ChatSettingsDialog::save()
{
    if (!m_save->isEnabled())
        return;
    m_save->setEnabled(false);
    m_error->hide();
    QPointer<ChatSettingsDialog> self(this);
    m_model.saveKey(m_key->text(), [self](const std::optional<QString> &error) {
        if (!self)
            return;
        if (!error) {
            self->accept();
            return;
        }
        self->m_error->setText(*error);
        self->m_error->show();
        self->m_save->setEnabled(true);
    });
}
