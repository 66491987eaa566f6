#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

/// The zoom and labels of the image viewer, without widgets. The viewer decodes the file off
/// the UI thread and reports the outcome with setLoaded() or setError().
class ImageViewerModel {
public:
    /// Largest image file read to show it.
    static constexpr qint64 readCap = 64 * 1024 * 1024;
    /// Images with more pixels are decoded at half, quarter, … resolution (or refused when
    /// their format cannot decode smaller): what Qt's image readers allocate at most, at four
    /// bytes a pixel.
    static constexpr qint64 decodePixelBudget = 32'000'000;

    /// Smallest and largest scale the zoom buttons reach (a fit may go below the minimum).
    static constexpr double minimumZoom = 0.1;
    static constexpr double maximumZoom = 5.0;

    /// Messages shown under "Unable to load image".
    static QString fileNotFoundMessage() { return QStringLiteral("File not found"); }
    static QString unsupportedFormatMessage() { return QStringLiteral("Unsupported image format or corrupted file"); }
    static QString fileTooLargeMessage();
    /// "The image is too large to show (40000 × 40000 pixels)".
    static QString imageTooLargeMessage(QSize pixels);
    static QString drawingTooComplexMessage() { return QStringLiteral("The drawing is too complex to show"); }

    /// Elements an SVG may draw, counting each <use> as a copy of what it names: the bound
    /// on the work a decode and every repaint can take.
    static constexpr qint64 svgElementBudget = 200'000;
    /// Deepest element nesting an SVG may have.
    static constexpr int svgDepthLimit = 256;

    /// `svg` rewritten so that drawing it reads nothing else: every link to anything but an
    /// element of the same document (href and xlink:href on any element) is dropped, and so
    /// are the document type (its entities are expanded in place), processing instructions
    /// (style sheets named by address) and picture data that is itself a drawing. Empty when
    /// `svg` is not well-formed XML, or nests or repeats (through <use>) more than the bounds
    /// above allow; then `refusal`, when given, gets the message that says which.
    static std::optional<QByteArray> svgWithoutExternalReferences(const QByteArray &svg, QString *refusal = nullptr);

    double scale() const { return m_scale; }
    std::optional<QSizeF> imageSize() const { return m_imageSize; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    /// The visible image area, as the view last reported it.
    QSizeF visibleArea() const { return m_visibleArea; }

    /// A new load begins: no image, no error (the scale is kept until the fit).
    void startLoading();
    /// The image decoded, with its own size in pixels at 1x.
    void setLoaded(QSizeF imageSize);
    void setError(const QString &message);
    void setVisibleArea(QSizeF area) { m_visibleArea = area; }

    void zoomOut(); ///< max(scale - 0.1, 0.1)
    void zoomIn();  ///< min(scale + 0.1, 5.0)
    void actualSize();
    /// Scales the image to 90% of the tighter fit in the visible area, never above 90% of its
    /// own size; nothing without an image or with an empty area.
    void fitToView();

    /// "90%": the scale times 100, truncated.
    QString percentageText() const;
    /// "640 × 480" while an image is loaded, else empty.
    QString sizeText() const;

    /// `scale` fitted for `image` in `area`, or empty when either is empty.
    static std::optional<double> fittedScale(QSizeF image, QSizeF area);

private:
    double m_scale = 1.0;
    std::optional<QSizeF> m_imageSize;
    std::optional<QString> m_errorMessage;
    QSizeF m_visibleArea;
};
