#pragma once

#include <QIcon>
#include <QString>

class QLineEdit;

/// Makes `field` a search field: named `name` for a screen reader, with `icon` before the text
/// and a clear button, both named by what they do (Qt's clear button has no name of its own).
void setUpSearchField(QLineEdit *field, const QString &name, const QIcon &icon);
