/*
 * Chooses which built-in tip is current and remembers the choice in the preferences. The
 * constructor fills the list and runs the daily check, which may select a tip at once; later calls
 * move forwards, backwards or at random. All of these end in select(), which stores the index,
 * updates the current tip and emits changed(). Moves start from the stored index, not the one in
 * memory, so the rotation carries on across launches.
 */
#include "TipOfTheDayManager.h"

#include "Services/Preferences.h"

#include <Platform/Clock.h>

#include <QRandomGenerator>

namespace {

const QString kLastShownDateKey = QStringLiteral("lastTipShownDate");
const QString kLastIndexKey = QStringLiteral("lastTipIndex");
const QString kShowOnStartupKey = QStringLiteral("showTipsOnStartup");

Tip tip(const char *title, TipCategory category, const char *description)
{
    // The id is new on each call, so a tip has a different one in every list built; across
    // launches a tip is known only by its position.
    return Tip{QUuid::createUuid(), QString::fromUtf8(title), QString::fromUtf8(description), category, std::nullopt};
}

} // namespace

TipOfTheDayManager::TipOfTheDayManager(Preferences &prefs, Clock &clock, RandomIndex random, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_clock(clock), m_random(std::move(random)), m_tips(builtInTips())
{
    // Filled in only when the caller passed no function; tests or other callers can supply a
    // predictable one.
    if (!m_random)
        m_random = [](int bound) { return int(QRandomGenerator::system()->bounded(quint32(bound))); };
    // Runs last, when the list is ready. No one can be connected to changed() yet, so whoever
    // builds the manager has to query its state afterwards.
    checkIfShouldShowTip();
}

QList<Tip> TipOfTheDayManager::builtInTips()
{
    // Every key named here is one the menus really bind; the help pages use the same names.
    using C = TipCategory;
    // The stored index is a position in this list: inserting, removing or reordering tips changes
    // which one a saved index means.
    return {
        tip("Welcome to ZeltoWorks!", C::gettingStarted,
            "ZeltoWorks is your companion app for Claude Code. Use it to visualize, track, and manage AI-generated "
            "code changes. Press Ctrl+O to open your first repository."),
        tip("Opening a Repository", C::gettingStarted,
            "Press Ctrl+O or use File → Open Repository... to browse to any Git repository on your computer. "
            "ZeltoWorks will automatically detect modified files and show them with an orange indicator."),
        tip("Filter Modified Files", C::navigation,
            "Use the All Files / Changes switch at the top of the sidebar to view either every file or only the "
            "modified ones. This helps you focus on what's changed in your codebase."),
        tip("Quick File Navigation", C::navigation,
            "Use the sidebar to navigate your project structure. Modified files are marked with an orange dot. "
            "Click any file to view its contents with syntax highlighting."),
        tip("Side-by-Side Diffs", C::diffViewing,
            "Click the 'Show Diff' button or press Ctrl+D to see a side-by-side comparison of changes. Green lines "
            "are additions, red lines are deletions."),
        tip("AI-Powered Diff Summaries", C::diffViewing,
            "When viewing diffs with AI features enabled, click 'Generate' in the AI Summary bar to get an "
            "intelligent summary of changes and potential risks using Claude AI."),
        tip("Branch Management", C::gitFeatures,
            "Use the repository menu in the toolbar to switch between Git branches or create new ones. Your current "
            "branch is always visible at a glance."),
        tip("Selective File Revert", C::gitFeatures,
            "Right-click any modified file in the sidebar and select 'Revert Changes' to undo modifications to that "
            "specific file without affecting others."),
        tip("Enable Claude AI Integration", C::aiFeatures,
            "Go to Settings → Claude AI to add your Anthropic API key. This unlocks intelligent diff summaries, risk "
            "detection, and code analysis features."),
        tip("Track Token Usage", C::aiFeatures,
            "Monitor your Claude API usage in Settings → Claude AI. ZeltoWorks tracks both input and output tokens, "
            "showing estimated costs based on your selected model."),
        tip("Keyboard Shortcuts", C::productivity,
            "Master these shortcuts: Ctrl+O (Open Repository), Ctrl+R (Refresh), Ctrl+D (Toggle Diff), Ctrl+Alt+Z "
            "(Revert Claude Session), Ctrl+, (Settings)."),
        tip("Context Menus", C::productivity,
            "Right-click files for quick actions like reverting changes, showing them in the file manager, or "
            "copying file paths. Context menus provide fast access to common operations."),
        tip("Export and Import Settings", C::advanced,
            "Use Settings → Advanced to export your preferences to a JSON file. This is useful for backing up "
            "settings or sharing them across machines."),
        tip("External Merge Tools", C::advanced,
            "Keep the path of your favorite merge tool, such as Meld, KDiff3 or Beyond Compare, in Settings → "
            "GitHub under Tools & Integration. It travels with your Git settings backup."),
    };
}

std::optional<Tip> TipOfTheDayManager::currentTip() const
{
    // The index starts at 0, which is also a valid position, so a separate flag tells "nothing
    // selected" from "first tip selected".
    if (!m_hasCurrentTip)
        return std::nullopt;
    return m_tips.at(m_currentTipIndex);
}

QString TipOfTheDayManager::lastTipShownDate() const { return m_prefs.stringValue(kLastShownDateKey); }

qint64 TipOfTheDayManager::lastTipIndex() const
{
    bool ok = false;
    const qint64 stored = m_prefs.value(kLastIndexKey).toLongLong(&ok);
    // A missing or non-numeric value counts as 0. Negative and oversized integers pass through,
    // and the callers bring them into range.
    return ok ? stored : 0;
}

bool TipOfTheDayManager::showTipsOnStartup() const { return m_prefs.boolValue(kShowOnStartupKey, true); }

void TipOfTheDayManager::setShowTipsOnStartup(bool on)
{
    // An equal value is skipped only if it is really stored. With no key yet, the default is true,
    // and setting true still writes it, turning the default into an explicit choice.
    if (on == showTipsOnStartup() && m_prefs.contains(kShowOnStartupKey))
        return;
    m_prefs.setValue(kShowOnStartupKey, on);
    Q_EMIT changed();
}

void TipOfTheDayManager::checkIfShouldShowTip()
{
    if (!showTipsOnStartup())
        return;
    // The user's own calendar day: a tip a day means the day on the user's wall clock.
    const QString today = m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    // Tests for a different day, not a later one, so a clock set back to another date also brings
    // a new tip.
    if (lastTipShownDate() == today)
        return;
    // Stored before the selection, so a listener to changed() already sees today's date. With
    // start-up tips off the date is left alone.
    m_prefs.setValue(kLastShownDateKey, today);
    showNextTip();
}

void TipOfTheDayManager::showNextTip()
{
    const qint64 n = m_tips.size();
    // Reduce first, so the largest stored integer cannot overflow the step.
    const qint64 reduced = ((lastTipIndex() % n) + n) % n;
    // With 14 tips, a stored 13 wraps to 0. A stored -1 has remainder -1, becomes 13 once n is
    // added, and also leads to 0.
    select(int((reduced + 1) % n), true);
}

void TipOfTheDayManager::showPreviousTip()
{
    const qint64 n = m_tips.size();
    const qint64 stored = lastTipIndex();
    // With 14 tips, a stored 20 stands for position 6 and gives 19 % 14 = 5. Zero and negative
    // values go to the last tip, 13; testing first also keeps the smallest integer from
    // overflowing on the subtraction.
    select(stored >= 1 ? int((stored - 1) % n) : int(n - 1), false);
}

void TipOfTheDayManager::showRandomTip()
{
    const int n = int(m_tips.size());
    // The clamp keeps a supplied function that returns a number outside 0..n-1 from producing an
    // index beyond the list.
    select(qBound(0, m_random(n), n - 1), true);
}

// Expects an index already inside the list, since currentTip() uses it without a further check.
// `markDue` can only raise the flag: showPreviousTip() passes false, which leaves an earlier true
// in place.
void TipOfTheDayManager::select(int index, bool markDue)
{
    m_prefs.setValue(kLastIndexKey, index);
    m_currentTipIndex = index;
    m_hasCurrentTip = true;
    if (markDue)
        m_shouldShowTip = true;
    // Emitted last, so slots see the new index and flags together. It is sent even when the same
    // tip was selected again.
    Q_EMIT changed();
}

#include "moc_TipOfTheDayManager.cpp"
