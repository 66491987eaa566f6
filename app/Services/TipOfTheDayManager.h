#pragma once

#include "Models/Tip.h"

#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class Clock;
class Preferences;

/// The tip of the day: a fixed list of fourteen tips, the tip now selected, and three
/// preferences ("lastTipShownDate", "lastTipIndex", "showTipsOnStartup").
///
/// One per process, built by the application when its first main window opens. Building it
/// runs the daily check: when start-up tips are on and the local date (from `clock`) differs
/// from the stored one, the date is stored and the next tip in the list is selected, so the
/// rotation advances at most once per day and per launch. Every selection (daily Next, the
/// sheet's Previous/Next, the menu's random pick) stores its index, so the next day continues
/// after whichever tip was seen last. Stored indexes of any value are mapped into the list.
///
/// Reads and writes only the three preference keys; main thread only. changed() follows
/// every change of the selection and of the start-up toggle made through the manager.
class TipOfTheDayManager : public QObject {
    Q_OBJECT
public:
    /// Draws an index in 0..bound-1 (the default draws uniformly from the system source).
    using RandomIndex = std::function<int(int bound)>;

    TipOfTheDayManager(Preferences &prefs, Clock &clock, RandomIndex random = {}, QObject *parent = nullptr);

    /// The built-in tips, in rotation order; never empty.
    static QList<Tip> builtInTips();

    const QList<Tip> &tips() const { return m_tips; }
    /// Whether Next or Random selected a tip in this process; never turns false again.
    bool shouldShowTip() const { return m_shouldShowTip; }
    /// The selected tip; none until the first selection.
    std::optional<Tip> currentTip() const;
    int currentTipIndex() const { return m_currentTipIndex; }

    QString lastTipShownDate() const;
    /// The stored index as it is (an imported settings file may hold any integer).
    qint64 lastTipIndex() const;
    bool showTipsOnStartup() const;
    /// Stored at once; takes effect at the next launch.
    void setShowTipsOnStartup(bool on);

    /// The tip after the last one selected (the last wraps to the first).
    void showNextTip();
    /// The tip before the last one selected (the first wraps to the last).
    void showPreviousTip();
    /// Any tip, possibly the one already shown.
    void showRandomTip();

Q_SIGNALS:
    /// The selection (current tip, its index or shouldShowTip) or the start-up toggle changed.
    void changed();

private:
    void checkIfShouldShowTip();
    void select(int index, bool markDue);

    Preferences &m_prefs;
    Clock &m_clock;
    RandomIndex m_random;
    QList<Tip> m_tips;
    bool m_shouldShowTip = false;
    bool m_hasCurrentTip = false;
    int m_currentTipIndex = 0;
};
