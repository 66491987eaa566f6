#include "AppLogo.h"

#include <QIcon>
#include <QLabel>

QLabel *appLogoLabel(int height, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("appLogo"));
    const QIcon icon(QStringLiteral(":/icons/zeltoworks.svg"));
    const QSize natural = icon.actualSize(QSize(1024, 1024));
    const int width = natural.height() > 0 ? natural.width() * height / natural.height() : height;
    label->setFixedSize(width, height);
    // Drawn at the screen's scale, so the mark stays sharp on high-density displays.
    label->setPixmap(icon.pixmap(QSize(width, height), parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}
