#pragma once

#include <QObject>

class QApplication;

/// Every tool tip the application shows goes through here and is shown as the characters it is
/// made of. Qt reads any tool tip whose first line looks like markup as rich text, and a tool
/// tip is where outside text (a branch, a remote, a path, git's message) ends up most often:
/// one `<img src=…>` in a branch name would make Qt load that file when the pointer rests on
/// the counter that names it. So the rule holds for every widget, item row, tab and menu entry
/// at once instead of at each call site. A widget whose tool tip is our own fixed rich text
/// says so with the mark `FixedRichText::property`.
class PlainToolTips : public QObject {
public:
    /// Filters the tool tips of every widget of `app` from now on.
    static void install(QApplication &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
