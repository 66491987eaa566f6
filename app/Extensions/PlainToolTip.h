#pragma once

#include <QString>

/// Outside text (a name, a path, a setting's value) made into a tool tip that shows it as the
/// characters it is made of. A tool tip has no text format of its own: Qt reads any text whose
/// first line looks like markup as rich text, so a folder named "<table>…" would be laid out as
/// tables. Such a text comes back escaped as rich text; any other comes back unchanged, and so
/// does a text this function already returned, so it may be applied twice.
QString plainToolTip(const QString &text);
