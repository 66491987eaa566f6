#pragma once

#include "ViewModels/ImageZoomPresenter.h"

#include <QImage>
#include <QWidget>
#include <memory>

class Clock;
class QLabel;
class QScrollArea;
class QSvgRenderer;

/// Shows one image file with its size and zoom controls; fits it to the area shortly after
/// loading. Never writes anything.
class ImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewer(const QString &filePath, QWidget *parent = nullptr);
    ImageViewer(const QString &filePath, Clock &clock, QWidget *parent = nullptr);
    ~ImageViewer() override;

    /// "File not found", "Unsupported image format or corrupted file", or empty.
    QString errorMessage() const { return m_error; }
    /// The image's own size; empty while none is loaded.
    QSizeF imageSize() const { return m_imageSize; }
    const ImageZoomPresenter &zoom() const { return m_zoom; }
    QLabel *percentLabel() const { return m_percent; }
    QLabel *sizeLabel() const { return m_size; }

    void zoomIn();
    void zoomOut();
    void actualSize();
    void fit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(const QString &path);
    void relayout();

    Clock &m_clock;
    ImageZoomPresenter m_zoom;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
    QSizeF m_imageSize;
    QString m_error;
    QLabel *m_size;
    QLabel *m_percent;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
};
