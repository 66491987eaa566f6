#pragma once

class QLabel;
class QWidget;

/// The application's logo, `height` pixels high and as wide as its proportions ask, in a label
/// of that fixed size: a missing image leaves an empty area of the same size, so the layout
/// around it does not move.
QLabel *appLogoLabel(int height, QWidget *parent);
