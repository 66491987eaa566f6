#pragma once

#include "Platform/Background.h"
#include "ViewModels/Editor/ImageViewerModel.h"

#include <QImage>
#include <QWidget>
#include <memory>

class Clock;
class QLabel;
class QScrollArea;
class QSvgRenderer;

/// Shows one image file with its size and zoom controls; fits it to the area shortly after
/// loading. The file is read (a regular file only, with a size cap) and decoded on a worker;
/// meanwhile the area says "Loading image...". Never writes anything.
class ImageViewer : public QWidget {
    Q_OBJECT
public:
    /// Shows the image at `filePath`, read only inside `workingTree` (empty: the file's own
    /// folder); a symbolic link is never followed to what it leads to.
    explicit ImageViewer(const QString &filePath, QWidget *parent = nullptr);
    ImageViewer(const QString &filePath, const QString &workingTree, QWidget *parent = nullptr);
    ImageViewer(const QString &filePath, Clock &clock, QWidget *parent = nullptr);
    ImageViewer(const QString &filePath, const QString &workingTree, Clock &clock, QWidget *parent = nullptr);
    ~ImageViewer() override;

    struct Decoded;

    const ImageViewerModel &model() const { return m_model; }
    QLabel *percentLabel() const { return m_percent; }
    QLabel *sizeLabel() const { return m_size; }

    void zoomIn();
    void zoomOut();
    void actualSize();
    void fit();

Q_SIGNALS:
    /// The file was decoded (or failed to) and the result is shown.
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load(const QString &path);
    void apply(const Decoded &decoded);
    void relayout();

    QString m_workingTree;
    Clock &m_clock;
    ImageViewerModel m_model;
    QImage m_image;
    std::shared_ptr<QSvgRenderer> m_svg;
    Background::Task m_decode{this};
    QLabel *m_size;
    QLabel *m_percent;
    QScrollArea *m_scroll;
    QWidget *m_canvas;
};
