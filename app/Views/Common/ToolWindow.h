#pragma once

#include <QSize>
#include <QString>

class QWidget;

/// Shows `view` as a window of its own, as the Tools menu opens them: deleted when closed,
/// titled, sized and centred on the primary screen, raised and given the focus.
void showToolWindow(QWidget *view, const QString &title, QSize size);

/// Shows `view`, a widget that is a text or a list of its own (a console), inside a window made
/// for it, as showToolWindow() does: a screen reader meets a window, then what it holds.
/// Returns the window.
QWidget *showInToolWindow(QWidget *view, const QString &title, QSize size);

/// Makes a plain widget shown as a window of its own a window to assistive technology too
/// (Qt calls a plain widget a filler, whatever it shows). Call before it is shown.
void announceAsWindow(QWidget *window);
