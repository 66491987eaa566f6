#pragma once

#include <QPainterPath>
#include <QWidget>

/// The brand word "zelto" drawn as five gradient-filled letter shapes.
/// Every measure derives from `height`: letter spacing 0.05 x height, letter
/// frames 0.8, 0.7, 0.7, 0.7 and 0.3 x height wide.
class ZeltoLogoView : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoLogoView(qreal height, QWidget *parent = nullptr);

    qreal logoHeight() const { return m_height; }
    /// The five letter frames, left to right, inside a logo drawn at the origin.
    QList<QRectF> letterFrames() const;

    /// One letter's outline in `rect` ('z', 'e', 'l', 't' or 'o'): every point is a
    /// fixed fraction of the rectangle, so the outline scales with it.
    static QPainterPath letterPath(QChar letter, const QRectF &rect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_height;
};
