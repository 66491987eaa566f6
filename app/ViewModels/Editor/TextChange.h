#pragma once

#include <QString>

/// The one stretch of text that differs between two versions of a file: what an agent's write
/// (an append, an edit in one place) did to the text an editor shows. Reloading through it
/// instead of replacing the whole text lets the cursor, the selection and the scroll stay
/// where they were in the text, so the user's next keystroke lands where the user left it.
struct TextChange {
    qsizetype start = 0;   ///< where the two versions start to differ (UTF-16 units)
    qsizetype removed = 0; ///< how much of the old version from `start` is gone
    QString inserted;      ///< what the new version has there instead

    /// The smallest single change that turns `before` into `after`: their common beginning
    /// and common end are kept. A change made in several places comes out as one span from
    /// the first to the last, which still leaves a position before or after it in place.
    static TextChange between(const QString &before, const QString &after);

    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }

    /// Where a position of the old text is in the new one: before the change it stays, after
    /// it it moves with the text; inside the replaced stretch it keeps its offset from the
    /// start as far as the new stretch reaches.
    qsizetype map(qsizetype position) const;
};
