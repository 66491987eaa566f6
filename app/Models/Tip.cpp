/*
 * Maps each tip category to its display title and its symbol name through two independent
 * switches. A new category needs a case in both.
 */
#include "Tip.h"

QString tipCategoryTitle(TipCategory category)
{
    switch (category) {
    case TipCategory::gettingStarted: return QStringLiteral("Getting Started");
    case TipCategory::navigation: return QStringLiteral("Navigation");
    case TipCategory::diffViewing: return QStringLiteral("Diff Viewing");
    case TipCategory::gitFeatures: return QStringLiteral("Git Features");
    case TipCategory::aiFeatures: return QStringLiteral("AI Features");
    case TipCategory::productivity: return QStringLiteral("Productivity");
    case TipCategory::advanced: return QStringLiteral("Advanced");
    }
    // Reached only by a value outside the enumerators, which yields an empty title. With no
    // default case above, compilers that check enum switches can report a category left out.
    return {};
}

QString tipCategorySymbol(TipCategory category)
{
    switch (category) {
    case TipCategory::gettingStarted: return QStringLiteral("star.fill");
    case TipCategory::navigation: return QStringLiteral("arrow.up.arrow.down");
    case TipCategory::diffViewing: return QStringLiteral("arrow.left.arrow.right");
    case TipCategory::gitFeatures: return QStringLiteral("arrow.triangle.branch");
    case TipCategory::aiFeatures: return QStringLiteral("sparkles");
    case TipCategory::productivity: return QStringLiteral("bolt.fill");
    case TipCategory::advanced: return QStringLiteral("gearshape.2");
    }
    // As with the title, an unmatched value gives an empty string.
    return {};
}
