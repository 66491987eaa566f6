#pragma once

#include "Models/DiffLine.h"

#include <QString>

class QAccessibleInterface;
class QObject;

/// What assistive technology sees of a DiffLinesView: a list whose items are the diff's lines,
/// each read as its kind, its number and its text, with the line at the text cursor as the
/// focused item. Colour and the gutter's marker are all a sighted user gets; this says the same.
namespace DiffLinesAccessible {

/// What a screen reader says for one line, e.g. "Added, line 12: return 0;" or "Unchanged,
/// line 3: (empty)"; a separator says "Skipped lines" and its text.
QString describe(const DiffLine &line);

/// Registers the interface factory with QAccessible (once per process; later calls do nothing).
void install();

} // namespace DiffLinesAccessible
