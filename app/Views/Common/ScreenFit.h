#pragma once

#include <QRect>

class QScreen;
class QWidget;

/// `frame` moved and cut to lie inside `available` (a screen's area without its panels): a
/// window never opens larger than the screen or partly off it, whatever size was asked, saved
/// or scaled. An invalid `available` leaves the frame as it is.
QRect fittedInto(const QRect &frame, const QRect &available);

/// The area windows may take on `screen`: its available geometry (without the desktop's
/// panels), or the stand-in a test set.
QRect availableArea(const QScreen *screen);

/// Makes `area` the area windows may take on every screen, as a test of a small or scaled
/// screen does where the platform's screen is larger; an empty rectangle gives every screen its
/// own again.
void standInForAvailableArea(const QRect &area);

/// Fits `window` onto the area it may take on the screen it is on (availableArea()), title
/// bar and borders included once the desktop has given them, its smallest size included (a
/// smallest height taller than the screen would push its buttons off it).
void fitOnScreen(QWidget *window);

/// Makes every dialog, sheet and question of the application fit the screen it opens on: held
/// to the area it may take there (availableArea()) and placed inside it before it shows, over
/// the window it opens from, and fitted once more when the window manager has given it its
/// frame. A dialog whose content can be taller than that keeps its body in a scroll area
/// (prepareFormScrollArea()) and its buttons outside it, so they stay on screen. Installed
/// once on the application (later calls do nothing).
void fitDialogsToTheirScreen();
