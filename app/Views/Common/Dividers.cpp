/*
 * Builds divider lines as plain QFrames owned by their parent, with one helper styling both
 * orientations.
 */
#include "Dividers.h"

#include <QFrame>

namespace {

QFrame *line(QWidget *parent, QFrame::Shape shape)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    // A Plain line is drawn in the foreground role's colour, so this sets its shade.
    frame->setForegroundRole(QPalette::Mid);
    return frame;
}

} // namespace

QFrame *horizontalDivider(QWidget *parent) { return line(parent, QFrame::HLine); }

QFrame *verticalDivider(QWidget *parent, int height)
{
    QFrame *frame = line(parent, QFrame::VLine);
    frame->setFixedHeight(height);
    return frame;
}
