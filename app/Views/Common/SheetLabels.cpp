/*
 * Builds the labels and group boxes of sheets, changing a copy of each label's own font so that
 * its family follows the application's. Label texts are set to plain, so markup in them shows as
 * typed. A result made without a parent belongs to the caller.
 */
#include "SheetLabels.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace SheetLabels {

QLabel *headline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *secondary(const QString &text, QWidget *parent, double scale, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Relative to the size the label starts with: 10 points at 0.85 give 8.5.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(wrap);
    return label;
}

QLabel *centered(const QString &text, double scale, bool secondary, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QGroupBox *section(const QString &title, QWidget *parent, int spacing)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    // 0 is a real spacing and is applied.
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return box;
}

} // namespace SheetLabels
