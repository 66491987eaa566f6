#pragma once

#include <QString>
#include <QUuid>
#include <optional>

/// The group a tip of the day belongs to, in the order the groups are listed.
enum class TipCategory { gettingStarted, navigation, diffViewing, gitFeatures, aiFeatures, productivity, advanced };

/// The text shown for `category` ("Getting Started", "Diff Viewing", ...).
QString tipCategoryTitle(TipCategory category);
/// The symbol name the tip sheet's category badge shows ("star.fill", ...).
QString tipCategorySymbol(TipCategory category);

/// One short usage hint of the tip of the day.
struct Tip {
    QUuid id;          ///< fresh for each start of the program; never stored
    QString title;
    QString description;
    TipCategory category = TipCategory::gettingStarted;
    std::optional<QString> learnMoreLink;
};
