#include "ImageViewer.h"

#include "Platform/Clock.h"
#include "Services/Icons.h"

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
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The scroll area's content: the image at the zoom scale, centred in at least the visible area.
class ImageCanvas : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    explicit ImageCanvas(QWidget *parent) : QWidget(parent) {}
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
            const QRectF target((width() - m_scaled.width()) / 2, (height() - m_scaled.height()) / 2,
                                m_scaled.width(), m_scaled.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            m_painter(painter, target);
            return;
        }
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QPoint centre = rect().center();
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

ImageViewer::ImageViewer(const QString &filePath, Clock &clock, QWidget *parent)
    : QWidget(parent),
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
    toolbar->addWidget(zoomOutButton);
    m_percent->setFixedWidth(50);
    m_percent->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(m_percent);
    auto *zoomInButton = new QToolButton(toolbarWidget);
    zoomInButton->setIcon(Icons::icon(QStringLiteral("plus.magnifyingglass")));
    zoomInButton->setAutoRaise(true);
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
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_scroll, 1);

    connect(zoomOutButton, &QToolButton::clicked, this, &ImageViewer::zoomOut);
    connect(zoomInButton, &QToolButton::clicked, this, &ImageViewer::zoomIn);
    connect(actual, &QPushButton::clicked, this, &ImageViewer::actualSize);
    connect(fitButton, &QPushButton::clicked, this, &ImageViewer::fit);
    load(filePath);
}

ImageViewer::~ImageViewer() = default;

void ImageViewer::load(const QString &path)
{
    m_image = {};
    m_svg.reset();
    m_model.startLoading();
    QSizeF size;
    if (!QFileInfo(path).isFile()) {
        m_model.setError(ImageViewerModel::fileNotFoundMessage());
        relayout();
        return;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        m_svg = std::make_unique<QSvgRenderer>(path);
        if (m_svg->isValid() && !m_svg->defaultSize().isEmpty())
            size = m_svg->defaultSize();
        else
            m_svg.reset();
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        m_image = reader.read();
        if (!m_image.isNull())
            size = m_image.deviceIndependentSize();
    }
    if (size.isEmpty()) {
        m_model.setError(ImageViewerModel::unsupportedFormatMessage());
    } else {
        m_model.setLoaded(size);
        // The area has its real size only once the pane is laid out.
        m_clock.schedule(100, this, [this] { fit(); });
    }
    relayout();
}

void ImageViewer::relayout()
{
    m_percent->setText(m_model.percentageText());
    m_size->setVisible(m_model.imageSize().has_value());
    m_size->setText(m_model.sizeText());
    const QSize area = m_scroll->viewport()->size();
    m_model.setVisibleArea(area);
    auto *canvas = static_cast<ImageCanvas *>(m_canvas);
    if (!m_model.imageSize()) {
        canvas->resize(area);
        canvas->setContent({}, {}, m_model.errorMessage().value_or(QString()));
        return;
    }
    const QSizeF scaled = *m_model.imageSize() * m_model.scale();
    canvas->resize(std::max(area.width(), int(std::ceil(scaled.width()))),
                   std::max(area.height(), int(std::ceil(scaled.height()))));
    ImageCanvas::Painter painter;
    if (m_svg)
        painter = [svg = m_svg.get()](QPainter &p, const QRectF &target) { svg->render(&p, target); };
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
    m_model.setVisibleArea(m_scroll->viewport()->size());
    m_model.fitToView();
    relayout();
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    // A new pane size re-lays the image at the same scale; only "Fit" refits.
    QWidget::resizeEvent(event);
    relayout();
}
