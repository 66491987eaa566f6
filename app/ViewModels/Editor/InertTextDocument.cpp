#include "InertTextDocument.h"

#include <QColor>
#include <QImage>
#include <QPainter>

QVariant InertTextDocument::refusedResource(int type)
{
    if (type != QTextDocument::ImageResource)
        return {};
    // A grey frame of the size of a small icon: the page keeps its flow and shows that
    // something was left out, and an <img> asking for thousands of pixels gets sixteen.
    QImage placeholder(16, 16, QImage::Format_ARGB32);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawRect(0, 0, 15, 15);
    painter.drawLine(3, 12, 12, 3);
    return QVariant::fromValue(placeholder);
}

QVariant InertTextDocument::loadResource(int type, const QUrl &)
{
    return refusedResource(type);
}

#include "moc_InertTextDocument.cpp"
