#pragma once

class QScrollArea;

/// Makes `area` the frameless, resizing scroll area a page of settings or a form sits in. It is no
/// Tab stop of its own: every control inside scrolls into view as it takes the focus, and a stop on
/// the area itself would be one a keyboard user meets with nothing to do and a screen reader has no
/// name for.
void prepareFormScrollArea(QScrollArea *area);
