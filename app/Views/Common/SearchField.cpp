/*
 * Sets up a line edit for searching; the naming loop runs last, so it also reaches actions that
 * the calls before it left without a text.
 */
#include "SearchField.h"

#include <QAction>
#include <QLineEdit>

void setUpSearchField(QLineEdit *field, const QString &name, const QIcon &icon)
{
    field->setAccessibleName(name);
    field->setClearButtonEnabled(true);
    field->addAction(icon, QLineEdit::LeadingPosition)->setText(QStringLiteral("Search"));
    // The field's icon buttons speak their actions' texts.
    for (QAction *action : field->actions())
        if (action->text().isEmpty())
            action->setText(QStringLiteral("Clear Search"));
}
