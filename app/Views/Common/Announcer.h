#pragma once

#include <QString>

#include <functional>

class QWidget;

/// Says an outcome to assistive technology when the screen only changes a label's text (a
/// banner, a completion card, a reply, a save). Each window has one notification object: it
/// takes the text as its name, is shown to the bus (the showing-state change a screen reader
/// presents for a notification that appears) and raises an Alert event, as a modal alert does
/// when it opens. Main thread only.
namespace Announcer {

/// Announces `text` on behalf of `source`, through the notification object of its window.
/// Empty text announces nothing.
void announce(QWidget *source, const QString &text);

/// Hears every announcement as it goes out, with the notification object that carries it (a
/// test listens here: without a screen reader Qt sends nothing to the bus). Empty: none.
using Listener = std::function<void(QWidget *notification, const QString &text)>;
void setListener(Listener listener);

} // namespace Announcer
