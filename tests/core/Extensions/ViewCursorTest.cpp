/*
 * Drives a cursor attached to a view by sending the view enter, leave and hide events, then reads
 * the application's override cursor. That cursor is a stack shared by the whole process, so the
 * tests check that a view pushes once, pops its own entry and leaves entries below it alone. Plain
 * QObjects serve as views, since events are the sole input.
 */
#include "Extensions/ViewCursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// sendEvent delivers before it returns, so the event can live on the stack and the cursor can be
// checked on the next line.
void sendPlainEvent(QObject *view, QEvent::Type type)
{
    QEvent event(type);
    QCoreApplication::sendEvent(view, &event);
}

std::optional<Qt::CursorShape> shownCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

class ViewCursorTest : public ::testing::Test {
protected:
    // Restoring pops one entry, hence the loop. Without it, a cursor left by one test, such as the
    // wait cursor of the first, would be seen by the next.
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

TEST_F(ViewCursorTest, EnteringShowsTheCursorOnceAndLeavingRestoresTheOneBefore)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor); // someone else's, already shown
    QObject view;
    EXPECT_EQ(ViewCursor::cursor(&view, Qt::SizeVerCursor), &view);
    EXPECT_EQ(shownCursor(), Qt::WaitCursor); // nothing until the pointer enters

    sendPlainEvent(&view, QEvent::Enter);
    sendPlainEvent(&view, QEvent::Enter); // a repeated enter pushes nothing more
    EXPECT_EQ(shownCursor(), Qt::SizeVerCursor);
    sendPlainEvent(&view, QEvent::Leave);
    EXPECT_EQ(shownCursor(), Qt::WaitCursor);
    sendPlainEvent(&view, QEvent::Leave); // a leave without an enter pops nothing of others
    EXPECT_EQ(shownCursor(), Qt::WaitCursor);
}

TEST_F(ViewCursorTest, AViewHiddenOrDestroyedUnderThePointerLeavesNothingStuck)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "hidden");
        // Held by pointer so that one case can destroy the view while it still counts as entered.
        auto view = std::make_unique<QObject>();
        ViewCursor::cursor(view.get(), Qt::SizeVerCursor);
        sendPlainEvent(view.get(), QEvent::Enter);
        // Without a cursor shown here, the final check for none would pass without proving
        // anything.
        ASSERT_EQ(shownCursor(), Qt::SizeVerCursor);
        if (destroyed)
            view.reset();
        else
            sendPlainEvent(view.get(), QEvent::Hide);
        EXPECT_EQ(shownCursor(), std::nullopt);
    }
}

TEST_F(ViewCursorTest, NestedViewsStackTheirCursorsAndALaterCallReplacesTheCursor)
{
    // The two objects have no parent link; nesting comes from the order of events. Outer is pushed
    // first and inner on top, so leaving inner uncovers outer's cursor.
    QObject outer, inner;
    ViewCursor::cursor(&outer, Qt::SizeVerCursor);
    ViewCursor::cursor(&inner, Qt::PointingHandCursor);
    sendPlainEvent(&outer, QEvent::Enter);
    sendPlainEvent(&inner, QEvent::Enter);
    EXPECT_EQ(shownCursor(), Qt::PointingHandCursor);
    sendPlainEvent(&inner, QEvent::Leave);
    EXPECT_EQ(shownCursor(), Qt::SizeVerCursor);
    sendPlainEvent(&outer, QEvent::Leave);
    EXPECT_EQ(shownCursor(), std::nullopt);

    ViewCursor::cursor(&outer, Qt::SizeHorCursor);
    // A second child left on the view would also react to enter and push the old shape.
    EXPECT_EQ(outer.findChildren<ViewCursor *>().size(), 1);
    sendPlainEvent(&outer, QEvent::Enter);
    EXPECT_EQ(shownCursor(), Qt::SizeHorCursor);
}

} // namespace
