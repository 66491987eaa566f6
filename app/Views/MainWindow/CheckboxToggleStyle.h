#pragma once

#include <QProxyStyle>

/// The check-box look of the whole application (the commit dialog's and the file rows' toggles
/// included): a filled square with a check mark in the accent colour while on, an empty square
/// outlined in the text colour while off, so both read on a light and on a dark window.
/// Clicking anywhere on the box flips it, as with any QCheckBox.
class CheckboxToggleStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
};
