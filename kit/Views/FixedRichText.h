#pragma once

#include <QLabel>

/// Every label shows plain text (Qt::PlainText), except the few whose rich text is entirely
/// ours: a fixed string, or outside text we escaped ourselves. Those say so with this mark, so
/// that a test can walk every label of the application and tell them from a label that would
/// read a file name as markup.
namespace FixedRichText {

/// The dynamic property, true on a marked label.
inline constexpr char property[] = "fixedRichText";

/// Shows `label`'s text as rich text and marks it as ours.
inline void mark(QLabel *label)
{
    label->setTextFormat(Qt::RichText);
    label->setProperty(property, true);
}

/// A new label showing `html`, marked.
inline QLabel *label(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(parent);
    mark(label);
    label->setText(html);
    return label;
}

} // namespace FixedRichText
