/*
 * Shows one image file with zoom controls, decoding it away from the interface thread. Loading
 * clears the old picture, shows a waiting text and starts a worker, which returns either a raster
 * image, an SVG renderer or an error message. The result is applied to the model, which holds
 * scale, size and error, and a fit follows shortly after. Every zoom step and pane resize then
 * goes through relayout(), which carries the model's state to the labels and to the canvas that
 * paints it.
 */
#include "ImageViewer.h"

#include "Platform/Background.h"
#include "Platform/Clock.h"
#include "Platform/FileAccess.h"
#include "Services/Icons.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>
#include <functional>
#include <QSvgRenderer>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

/// What a decode on a worker produced: an image or an SVG renderer with its own size, or why not.
struct ImageViewer::Decoded {
    // Stays null for an SVG, just as the renderer below stays null for a raster image.
    QImage image;
    std::shared_ptr<QSvgRenderer> svg;
    // The size at 100% zoom, which can be larger than the decoded image when that was read at
    // reduced resolution.
    QSizeF size;
    // Empty means success; apply() looks at this field alone to tell the two outcomes apart.
    QString error;
};

namespace {

// Runs on the worker, so it works from its arguments and touches no widget. Each failure returns
// early with an error set and no picture.
ImageViewer::Decoded decodeImage(const QString &path, const QString &workingTree, QThread *viewerThread)
{
    using Status = FileAccess::ReadResult::Status;
    ImageViewer::Decoded decoded;
    // Without a working tree, the file's own folder takes its place as the boundary for the read.
    FileAccess::ReadResult read = FileAccess::readInWorkingTree(
        path, workingTree.isEmpty() ? QFileInfo(path).absolutePath() : workingTree, ImageViewerModel::readCap);
    // Checked before the status, because for a link the bytes hold the path it leads to and not
    // image data.
    if (read.symbolicLink) {
        decoded.error = QStringLiteral("This is a symbolic link to %1; the image it leads to is not shown.")
                            .arg(QString::fromUtf8(read.bytes));
        return decoded;
    }
    switch (read.status) {
    case Status::ok:
        break;
    case Status::tooLarge:
        decoded.error = ImageViewerModel::fileTooLargeMessage();
        return decoded;
    case Status::notRegular:
        decoded.error = read.error;
        return decoded;
    case Status::failed:
        // The read has failed already; looking for the file now only chooses which message is
        // shown.
        decoded.error = QFileInfo::exists(path) ? ImageViewerModel::unsupportedFormatMessage()
                                                : ImageViewerModel::fileNotFoundMessage();
        return decoded;
    }
    // The buffer refers to these bytes without copying them, so the read result has to outlive
    // buffer and reader. Decoding from memory also means that the file is not opened a second
    // time.
    QBuffer buffer(&read.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's reader takes a drawing for one whatever the file is called (and would then read any
    // file the drawing names): drawings only ever reach the renderer without their references.
    const QByteArray format = reader.format();
    if (format == "svgz") {
        decoded.error = ImageViewerModel::unsupportedFormatMessage();
        return decoded;
    }
    // Either sign is enough: content recognised as SVG under another name, or the .svg suffix on
    // content the reader did not recognise.
    if (format == "svg" || QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        const std::optional<QByteArray> inert =
            ImageViewerModel::svgWithoutExternalReferences(read.bytes, &decoded.error);
        if (!inert)
            return decoded;
        auto *renderer = new QSvgRenderer(*inert);
        // A drawing without a default size is refused too, as zooming and fitting have nothing to
        // scale from.
        if (!renderer->isValid() || renderer->defaultSize().isEmpty()) {
            delete renderer;
            decoded.error = ImageViewerModel::unsupportedFormatMessage();
            return decoded;
        }
        decoded.size = renderer->defaultSize();
        // Parsed here, drawn by the viewer: it belongs to the viewer's thread from now on, and
        // is released there whichever thread lets go of it last.
        renderer->moveToThread(viewerThread);
        decoded.svg.reset(renderer, [](QSvgRenderer *r) { r->deleteLater(); });
        return decoded;
    }
    reader.setAutoTransform(true);
    // Taken before decoding, so the reading resolution can still be chosen. A format that doesn't
    // tell its size counts as 0 pixels here and is read in full.
    const QSize pixels = reader.size();
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion pixels, more than a 32-bit int holds.
    const qint64 count = pixels.isValid() ? qint64(pixels.width()) * pixels.height() : 0;
    const bool huge = count > ImageViewerModel::decodePixelBudget;
    if (huge) {
        // Halving steps are what decoders such as JPEG's can do natively, without the whole
        // picture in memory first.
        int divisor = 2;
        // The divisor applies to both sides, so its square divides the pixel count. At ten times
        // the budget, 2 leaves 2.5 budgets and 4 leaves about 0.6, so the loop stops at 4.
        while (count / (qint64(divisor) * divisor) > ImageViewerModel::decodePixelBudget)
            divisor *= 2;
        // The lower bound of 1 keeps a very long, thin picture from being scaled to a side of 0.
        reader.setScaledSize(QSize(std::max(1, pixels.width() / divisor), std::max(1, pixels.height() / divisor)));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        decoded.error = huge ? ImageViewerModel::imageTooLargeMessage(pixels) : ImageViewerModel::unsupportedFormatMessage();
        return decoded;
    }
    decoded.image = image;
    decoded.size = image.deviceIndependentSize();
    if (huge) {
        // Shown from fewer pixels, but measured and zoomed as the picture it is.
        decoded.size = QSizeF(pixels) / image.devicePixelRatio();
        // The size above is the stored one, before the automatic orientation. A picture stored as
        // 4000 by 3000 and turned a quarter is shown as 3000 by 4000. The bit tested is part of
        // every orientation that includes a quarter turn, 270 degrees among them.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            decoded.size.transpose();
    }
    return decoded;
}

/// The scroll area's content: the image at the zoom scale, centred in at least the visible area.
class ImageCanvas : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    explicit ImageCanvas(QWidget *parent) : QWidget(parent) {}
    // The arguments select one of three states: a painter draws the image, an error without a
    // painter shows the failure, and neither shows the loading text.
    void setContent(QSizeF scaled, Painter painter, QString error)
    {
        m_scaled = scaled;
        m_painter = std::move(painter);
        m_error = std::move(error);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (m_painter) {
            // Centres the image: at 200 pixels wide on a 500 pixel canvas it starts at 150.
            const QRectF target((width() - m_scaled.width()) / 2, (height() - m_scaled.height()) / 2,
                                m_scaled.width(), m_scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            m_painter(painter, target);
            return;
        }
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QPoint centre = rect().center();
        if (!m_error.isEmpty())
            Icons::icon(QStringLiteral("photo.badge.exclamationmark"), secondary, 48)
                .paint(&painter, QRect(centre.x() - 24, centre.y() - 60, 48, 48));
        QFont headline = font();
        headline.setBold(true);
        painter.setFont(headline);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, centre.y() - 6, width(), 20), Qt::AlignCenter,
                         m_error.isEmpty() ? QStringLiteral("Loading image...") : QStringLiteral("Unable to load image"));
        painter.setFont(font());
        painter.setPen(secondary);
        painter.drawText(QRect(0, centre.y() + 18, width(), 20), Qt::AlignCenter, m_error);
    }

private:
    QSizeF m_scaled;
    Painter m_painter;
    QString m_error;
};

} // namespace

ImageViewer::ImageViewer(const QString &filePath, QWidget *parent) : ImageViewer(filePath, Clock::system(), parent) {}

ImageViewer::ImageViewer(const QString &filePath, const QString &workingTree, QWidget *parent)
    : ImageViewer(filePath, workingTree, Clock::system(), parent)
{
}

ImageViewer::ImageViewer(const QString &filePath, Clock &clock, QWidget *parent)
    : ImageViewer(filePath, QString(), clock, parent)
{
}

// The other constructors all end here; those that take no working tree pass an empty one, which
// decodeImage() replaces by the file's folder.
ImageViewer::ImageViewer(const QString &filePath, const QString &workingTree, Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_workingTree(workingTree),
      m_clock(clock),
      m_size(new QLabel(this)),
      m_percent(new QLabel(this)),
      m_scroll(new QScrollArea(this)),
      m_canvas(new ImageCanvas(m_scroll))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *toolbarWidget = new QWidget(this);
    toolbarWidget->setAutoFillBackground(true);
    toolbarWidget->setBackgroundRole(QPalette::AlternateBase);
    auto *toolbar = new QHBoxLayout(toolbarWidget);
    toolbar->setContentsMargins(10, 8, 10, 8);
    auto *name = new QLabel(QFileInfo(filePath).fileName(), toolbarWidget);
    name->setTextFormat(Qt::PlainText);
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    toolbar->addWidget(name);
    m_size->setForegroundRole(QPalette::PlaceholderText);
    toolbar->addWidget(m_size);
    toolbar->addStretch();
    auto *zoomOutButton = new QToolButton(toolbarWidget);
    zoomOutButton->setIcon(Icons::icon(QStringLiteral("minus.magnifyingglass")));
    zoomOutButton->setAutoRaise(true);
    zoomOutButton->setAccessibleName(QStringLiteral("Zoom Out"));
    zoomOutButton->setToolTip(QStringLiteral("Zoom Out"));
    toolbar->addWidget(zoomOutButton);
    m_percent->setFixedWidth(50);
    m_percent->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(m_percent);
    auto *zoomInButton = new QToolButton(toolbarWidget);
    zoomInButton->setIcon(Icons::icon(QStringLiteral("plus.magnifyingglass")));
    zoomInButton->setAutoRaise(true);
    zoomInButton->setAccessibleName(QStringLiteral("Zoom In"));
    zoomInButton->setToolTip(QStringLiteral("Zoom In"));
    toolbar->addWidget(zoomInButton);
    auto *divider = new QFrame(toolbarWidget);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(20);
    toolbar->addWidget(divider);
    auto *actual = new QPushButton(QStringLiteral("Actual Size"), toolbarWidget);
    auto *fitButton = new QPushButton(QStringLiteral("Fit"), toolbarWidget);
    toolbar->addWidget(actual);
    toolbar->addWidget(fitButton);
    layout->addWidget(toolbarWidget);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    m_scroll->setWidget(m_canvas);
    // The viewport is watched rather than this widget, because its size also changes when a scroll
    // bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);
    // relayout() sizes the canvas itself; a resizable widget would be stretched by the scroll area
    // instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_scroll, 1);

    connect(zoomOutButton, &QToolButton::clicked, this, &ImageViewer::zoomOut);
    connect(zoomInButton, &QToolButton::clicked, this, &ImageViewer::zoomIn);
    connect(actual, &QPushButton::clicked, this, &ImageViewer::actualSize);
    connect(fitButton, &QPushButton::clicked, this, &ImageViewer::fit);
    // Comes last, since it lays out at once and needs the labels, the scroll area and the canvas
    // in place.
    load(filePath);
}

ImageViewer::~ImageViewer() = default;

void ImageViewer::load(const QString &path)
{
    // Both kinds of picture are dropped, because relayout() prefers an SVG and a leftover one
    // would hide a raster image loaded next.
    m_image = {};
    m_svg.reset();
    m_model.startLoading();
    relayout(); // "Loading image..." until the worker is done
    // Taken here, on the viewer's side: inside the worker, the current thread would be the wrong
    // one to give the SVG renderer to.
    QThread *thread = this->thread();
    // Path, tree and thread are captured by value, so the worker reads no member of the viewer.
    m_decode.run([path, thread, tree = m_workingTree] { return decodeImage(path, tree, thread); },
                 [this](const Decoded &decoded) { apply(decoded); });
}

void ImageViewer::apply(const Decoded &decoded)
{
    if (!decoded.error.isEmpty()) {
        m_model.setError(decoded.error);
    } else {
        m_image = decoded.image;
        m_svg = decoded.svg;
        m_model.setLoaded(decoded.size);
        // The area has its real size only once the pane is laid out.
        m_clock.schedule(100, this, [this] { fit(); });
    }
    relayout();
    // Sent after failures as well as successes, and before the delayed fit, so a listener may
    // still see the scale from before it.
    Q_EMIT loaded();
}

// Brings labels and canvas in line with the model. Each change of the model has to be followed by
// a call, as nothing here redraws by itself.
void ImageViewer::relayout()
{
    m_percent->setText(m_model.percentageText());
    m_size->setVisible(m_model.imageSize().has_value());
    m_size->setText(m_model.sizeText());
    const QSize area = m_scroll->viewport()->size();
    m_model.setVisibleArea(area);
    auto *canvas = static_cast<ImageCanvas *>(m_canvas);
    // No size means still loading or failed. The canvas then fills the visible area exactly, which
    // centres the text without scroll bars.
    if (!m_model.imageSize()) {
        canvas->resize(area);
        canvas->setContent({}, {}, m_model.errorMessage().value_or(QString()));
        return;
    }
    const QSizeF scaled = *m_model.imageSize() * m_model.scale();
    // The canvas is never smaller than the visible area, so a small image can be centred in it.
    // Rounding up keeps the last fraction: 100.2 pixels need a canvas of 101.
    canvas->resize(std::max(area.width(), int(std::ceil(scaled.width()))),
                   std::max(area.height(), int(std::ceil(scaled.height()))));
    // The painter holds its own share of the renderer or image, so the canvas can repaint with it
    // even after the viewer has let go of its copy.
    ImageCanvas::Painter painter;
    if (m_svg)
        painter = [svg = m_svg](QPainter &p, const QRectF &target) { svg->render(&p, target); };
    else
        painter = [image = m_image](QPainter &p, const QRectF &target) { p.drawImage(target, image); };
    canvas->setContent(scaled, painter, {});
}

void ImageViewer::zoomIn()
{
    m_model.zoomIn();
    relayout();
}

void ImageViewer::zoomOut()
{
    m_model.zoomOut();
    relayout();
}

void ImageViewer::actualSize()
{
    m_model.actualSize();
    relayout();
}

void ImageViewer::fit()
{
    // The area is refreshed first because the fitting scale is worked out from it, and the delayed
    // call after loading may find a pane that has changed size.
    m_model.setVisibleArea(m_scroll->viewport()->size());
    m_model.fitToView();
    relayout();
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    // A new pane size re-lays the image (or the loading text) at the same scale; only "Fit"
    // refits. The visible area's own resize is the one that tells its final size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    // The event is passed on, so the scroll area still handles its viewport's resize itself.
    return QWidget::eventFilter(watched, event);
}

#include "moc_ImageViewer.cpp"
