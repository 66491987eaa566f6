#pragma once

#include <QToolButton>
#include <QWidget>

class QButtonGroup;

/// A row of mutually exclusive segments (the toolbar's mode switch, the sidebar's All Files /
/// Changes switch). Drawn by hand from the current palette so the chosen segment reads as
/// chosen in every theme: it takes the accent colour, the others the button colour.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    /// `name` is what a screen reader calls the chooser as a whole ("Mode"); each segment is
    /// named by its title.
    SegmentedControl(const QString &name, const QStringList &titles, QWidget *parent = nullptr);

    QToolButton *segment(int index) const;
    int count() const;
    /// Checks the segment at `index` without emitting segmentClicked.
    void setCheckedIndex(int index);
    int checkedIndex() const;

Q_SIGNALS:
    /// The user chose the segment at `index`.
    void segmentClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QButtonGroup *m_group;
    bool m_showing = false; ///< setCheckedIndex() is showing the model's choice: no user choice
};

/// One segment of a SegmentedControl.
class SegmentButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    /// The fill of the segment when `checked`, in `palette`.
    static QColor fillColor(const QPalette &palette, bool checked, bool hovered);
    /// The text colour of the segment when `checked`, in `palette`.
    static QColor textColor(const QPalette &palette, bool checked, bool enabled);

    /// Room for the title whole, in the chosen segment's bold too: a segment draws its title
    /// only, so an icon given to it (for a reader, a menu) never sizes it down to the icon.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
