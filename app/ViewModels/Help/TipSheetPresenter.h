#pragma once

#include <QString>
#include <functional>

class QObject;
class TipOfTheDayManager;

/// What the tip of the day sheet shows and which of its buttons work, from the manager alone:
/// the sheet keeps no state of its own, and reaches the manager only through here.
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

/// The sheet's controls.
void showPrevious(TipOfTheDayManager &manager);
void showNext(TipOfTheDayManager &manager);
void setShowOnStartup(TipOfTheDayManager &manager, bool on);
/// Calls `sync` whenever what present() returns may have changed, until `receiver` is gone.
void follow(TipOfTheDayManager &manager, QObject *receiver, std::function<void()> sync);

} // namespace TipSheetPresenter
