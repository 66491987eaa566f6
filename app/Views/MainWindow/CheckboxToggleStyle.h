#pragma once

#include <QProxyStyle>

/// The check-box look of the whole application (the commit dialog's and the file rows' toggles
/// included): a filled square with a check mark in the accent colour while on, an empty square
/// outlined in the text colour while off, so both read on a light and on a dark window.
/// Clicking anywhere on the box flips it, as with any QCheckBox.
///
/// It also rings whatever has the keyboard, however it got it, in the accent colour: Fusion drew a
/// faint ring only after a key had moved the focus in that window, and none on a push button, so
/// a sheet opening on a button showed no sign of where Space would land.
class CheckboxToggleStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    /// The application's style: this over Fusion. The caller owns it (QApplication::setStyle
    /// takes it).
    static CheckboxToggleStyle *forApplication();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
};
