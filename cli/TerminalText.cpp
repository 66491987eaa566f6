/*
 * Delegates so the terminal and the kit share one escaping rule.
 */
#include "TerminalText.h"

#include <Platform/VisibleText.h>

QString TerminalText::neutraliseControls(const QString &text)
{
    return VisibleText::of(text, VisibleText::Lines::kept);
}
