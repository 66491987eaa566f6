#pragma once

#include <QSize>
#include <QString>

class QWidget;

/// Shows `view` as a window of its own, as the Tools menu opens them: deleted when closed,
/// titled, sized and centred on the primary screen, raised and given the focus.
void showToolWindow(QWidget *view, const QString &title, QSize size);
