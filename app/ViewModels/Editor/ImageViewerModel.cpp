#include "ImageViewerModel.h"

#include <algorithm>
#include <cmath>

QString ImageViewerModel::fileTooLargeMessage()
{
    return QStringLiteral("The file is larger than %1 MB and is not shown").arg(readCap / (1024 * 1024));
}

QString ImageViewerModel::imageTooLargeMessage(QSize pixels)
{
    return QStringLiteral("The image is too large to show (%1 × %2 pixels)").arg(pixels.width()).arg(pixels.height());
}

void ImageViewerModel::startLoading()
{
    m_imageSize.reset();
    m_errorMessage.reset();
}

void ImageViewerModel::setLoaded(QSizeF imageSize)
{
    m_imageSize = imageSize;
    m_errorMessage.reset();
}

void ImageViewerModel::setError(const QString &message)
{
    m_imageSize.reset();
    m_errorMessage = message;
}

void ImageViewerModel::zoomOut()
{
    m_scale = std::max(m_scale - 0.1, minimumZoom);
}

void ImageViewerModel::zoomIn()
{
    m_scale = std::min(m_scale + 0.1, maximumZoom);
}

void ImageViewerModel::actualSize()
{
    m_scale = 1.0;
}

std::optional<double> ImageViewerModel::fittedScale(QSizeF image, QSizeF area)
{
    if (image.width() <= 0 || image.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    const double widthRatio = area.width() / image.width();
    const double heightRatio = area.height() / image.height();
    return std::min({widthRatio, heightRatio, 1.0}) * 0.9;
}

void ImageViewerModel::fitToView()
{
    if (!m_imageSize)
        return;
    if (const auto fitted = fittedScale(*m_imageSize, m_visibleArea))
        m_scale = *fitted;
}

QString ImageViewerModel::percentageText() const
{
    return QString::number(qint64(std::trunc(m_scale * 100))) + QLatin1Char('%');
}

QString ImageViewerModel::sizeText() const
{
    if (!m_imageSize)
        return {};
    return QStringLiteral("%1 × %2").arg(qint64(m_imageSize->width())).arg(qint64(m_imageSize->height()));
}
