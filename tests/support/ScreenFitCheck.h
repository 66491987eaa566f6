#pragma once

#include "TabStops.h"
#include "Views/Common/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStringList>
#include <QWidget>

/// While it lives, windows fit the free area of a 1600 x 1000 screen at scale 1.5 (1067 x 667),
/// or the screen's own where that is smaller, on every screen: the offscreen platform's screen
/// is larger.
class ScaledScreenArea {
public:
    ScaledScreenArea()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        m_area = screen & QRect(screen.topLeft(), QSize(1067, 667));
        standInForAvailableArea(m_area);
    }
    ~ScaledScreenArea() { standInForAvailableArea({}); }
    ScaledScreenArea(const ScaledScreenArea &) = delete;
    ScaledScreenArea &operator=(const ScaledScreenArea &) = delete;
    QRect area() const { return m_area; }

private:
    QRect m_area;
};

/// What of `dialog`, shown, does not fit `available`, the area it may take on its screen: its
/// frame past it, or a button outside its scrolling body (Cancel, Create, Save) cut off, pushed outside
/// the dialog or squashed below the height its label needs. Empty when it all fits.
inline QStringList screenFitFaults(const QWidget *dialog, const QRect &available)
{
    QStringList faults;
    const QRect frame = dialog->frameGeometry();
    if (!available.contains(frame))
        faults << QStringLiteral("%1: frame %2,%3 %4x%5 past the screen's %6,%7 %8x%9")
                      .arg(dialog->windowTitle())
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                      .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height());
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->window() != dialog || !button->isVisibleTo(dialog))
            continue;
        // A button in a scrolling body scrolls into view; one inside a field (a search field's
        // clear button) is part of that field.
        bool scrollsOrIsPart = false;
        for (const QWidget *p = button->parentWidget(); p && p != dialog && !scrollsOrIsPart; p = p->parentWidget())
            scrollsOrIsPart = qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QLineEdit *>(p);
        if (scrollsOrIsPart)
            continue;
        // What of the button its parents leave uncut, in the dialog's coordinates.
        const QRect at(button->mapTo(dialog, QPoint()), button->size());
        QRect shown = at;
        for (const QWidget *p = button->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
            shown &= QRect(p->mapTo(dialog, QPoint()), p->size());
        if (shown != at || button->height() < button->minimumSizeHint().height())
            faults << QStringLiteral("%1: %2 \"%3\" at %4,%5 %6x%7 in %8x%9")
                          .arg(dialog->windowTitle(), describeTabStop(button), button->text())
                          .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                          .arg(dialog->width()).arg(dialog->height());
    }
    return faults;
}
