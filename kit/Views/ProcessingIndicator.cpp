/*
 * Shows a small waiting row whose left part is chosen once, at construction: a turning image if
 * one could be loaded, otherwise a busy bar. The animation redraws the image for each angle, and
 * whether it exists also records which variant was built.
 */
#include "ProcessingIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVariantAnimation>

ProcessingIndicator::ProcessingIndicator(const QString &imageName, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);

    // A bare name is looked up among the images of the resources; a ":/" path is taken as it is.
    const QString path = imageName.startsWith(QLatin1String(":/")) ? imageName : QStringLiteral(":/images/") + imageName;
    // An empty name skips the lookup, and an image that cannot be loaded also gives a null pixmap,
    // so both end in the busy bar branch.
    const QPixmap image = imageName.isEmpty() ? QPixmap() : QPixmap(path);
    if (!image.isNull()) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("thinkingImage"));
        label->setFixedSize(32, 32);
        // The aspect ratio is kept: a 64x32 image becomes 32x16.
        const QPixmap fitted = image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(360.0);
        m_animation->setDuration(2000);
        // A loop count of -1 repeats without end. 360 degrees looks the same as 0, so the restart
        // does not show.
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, label, [label, fitted](const QVariant &angle) {
            // Each frame is drawn afresh from the fitted image, not from the previous frame, so
            // smoothing losses do not add up.
            QPixmap frame(32, 32);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The origin moves to the centre of the frame and the image is drawn at minus half its
            // size, so it turns about its own middle. A 32x16 image is placed at (-16, -8).
            painter.translate(16, 16);
            painter.rotate(angle.toDouble());
            painter.drawPixmap(-fitted.width() / 2, -fitted.height() / 2, fitted);
            label->setPixmap(frame);
        });
        m_animation->start();
        row->addWidget(label);
    } else {
        auto *busy = new QProgressBar(this);
        busy->setObjectName(QStringLiteral("thinkingSpinner"));
        // An empty range from 0 to 0 puts a QProgressBar into its busy state.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(48, 10);
        row->addWidget(busy);
    }
    auto *text = new QLabel(QStringLiteral("Claude is thinking..."), this);
    QFont small = text->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    text->setFont(small);
    text->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(text);
    row->addStretch(1);
}

#include "moc_ProcessingIndicator.cpp"
