#pragma once

#include "ViewModels/ImageViewerModel.h"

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

    const ImageViewerModel &model() const { return m_model; }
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
    ImageViewerModel m_model;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
    QLabel *m_size;
    QLabel *m_percent;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
};
