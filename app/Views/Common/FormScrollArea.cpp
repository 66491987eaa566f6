/*
 * Changes three settings on a scroll area that the caller creates and fills.
 */
#include "FormScrollArea.h"

#include <QScrollArea>

void prepareFormScrollArea(QScrollArea *area)
{
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
}
