/*
 * Turns the tip manager's current state into a plain snapshot for the sheet and passes the sheet's
 * actions back to the manager. The sheet refreshes by calling present() again from the callback
 * given to follow().
 */
#include "TipSheetPresenter.h"

#include "Services/TipOfTheDayManager.h"

namespace TipSheetPresenter {

State present(const TipOfTheDayManager &manager)
{
    State s;
    const int index = manager.currentTipIndex();
    s.previousEnabled = index != 0;
    // With five tips, index 4 turns the next button off.
    s.nextEnabled = index != manager.tips().size() - 1;
    s.showOnStartup = manager.showTipsOnStartup();
    if (const std::optional<Tip> tip = manager.currentTip()) {
        s.hasTip = true;
        s.categoryTitle = tipCategoryTitle(tip->category);
        s.categorySymbol = tipCategorySymbol(tip->category);
        s.title = tip->title;
        s.description = tip->description;
    }
    return s;
}

void showPrevious(TipOfTheDayManager &manager) { manager.showPreviousTip(); }

void showNext(TipOfTheDayManager &manager) { manager.showNextTip(); }

void setShowOnStartup(TipOfTheDayManager &manager, bool on) { manager.setShowTipsOnStartup(on); }

void follow(TipOfTheDayManager &manager, QObject *receiver, std::function<void()> sync)
{
    // Using the receiver as context ends the connection when either object is destroyed.
    QObject::connect(&manager, &TipOfTheDayManager::changed, receiver, std::move(sync));
}

} // namespace TipSheetPresenter
