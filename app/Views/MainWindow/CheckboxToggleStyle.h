#pragma once

#include <QProxyStyle>

/// The check-box look of the commit dialog's and the file rows' toggles: a filled square with a
/// check mark in the accent colour while on, an empty square in the secondary colour while off.
/// Clicking anywhere on the box flips it, as with any QCheckBox.
class CheckboxToggleStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
};
