#pragma once

#include <QWidget>

/// The word "Code" in four gradient-coloured bold letters of font size `height`,
/// 0.05 x height apart.
class CodeModeLogoView : public QWidget {
    Q_OBJECT
public:
    explicit CodeModeLogoView(qreal height, QWidget *parent = nullptr);

    qreal logoHeight() const { return m_height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont letterFont() const;

    qreal m_height;
};
