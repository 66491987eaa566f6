#pragma once

#include <QString>

class TipOfTheDayManager;

/// What the tip of the day sheet shows and which of its buttons work, from the manager alone:
/// the sheet keeps no state of its own.
namespace TipSheetPresenter {

struct State {
    bool hasTip = false;     ///< false until the manager selected a tip; the content area is then empty
    QString categoryTitle;   ///< "Productivity"
    QString categorySymbol;  ///< "bolt.fill"
    QString title;
    QString description;
    bool previousEnabled = false; ///< off on the first tip: the sheet's buttons stop at the ends
    bool nextEnabled = false;     ///< off on the last tip
    bool showOnStartup = true;
};

State present(const TipOfTheDayManager &manager);

} // namespace TipSheetPresenter
