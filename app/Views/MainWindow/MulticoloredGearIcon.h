#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

/// A gear in the application's palette: eight tinted gears, each turned a further
/// 45 degrees and multiplied over the others, under a smaller gear filled with a
/// five-colour gradient. `size` is the side of the square it draws in.
class MulticoloredGearIcon : public QWidget {
    Q_OBJECT
public:
    explicit MulticoloredGearIcon(qreal size, QWidget *parent = nullptr);

    /// The palette colour at `index` modulo 8 (indexes 0 and up).
    static QColor gearColor(int index);
    /// A filled gear with a hole, centred in `rect`.
    static QPainterPath gearPath(const QRectF &rect);
    /// The gear as an icon of `pixels` (for tool buttons).
    static QIcon icon(int pixels);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static void paintGear(QPainter &painter, const QRectF &rect);

    qreal m_size;
};
