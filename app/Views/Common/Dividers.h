#pragma once

class QFrame;
class QWidget;

/// A thin horizontal line between blocks of a window.
QFrame *horizontalDivider(QWidget *parent);
/// A thin vertical line of `height` pixels between items of a row.
QFrame *verticalDivider(QWidget *parent, int height);
