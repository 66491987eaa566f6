#pragma once

#include "Git/DiffSource.h"

#include <QString>

/// What the diff view of one file shows, decided without widgets from the last load result,
/// the mode picker and the preferences. DiffViewModel hands one out for its current state; the
/// widget only draws what it says.
class DiffViewPresenter {
public:
    /// The area below the optional AI bar.
    enum class Body {
        noChanges, ///< "No Changes": no diff text (nothing unstaged, nothing loaded yet)
        error,     ///< git failed: errorText() alone, instead of the file as unchanged
        loading,   ///< a diff text but no parsed lines yet: "Loading diff..."
        diff,      ///< the header with counts and the diff in display()
                   ///< (the header shows for loading too; "No Changes" and the error stand alone)
    };
    enum class Display { enhancedSideBySide, minimalSideBySide, unified };

    struct Input {
        DiffLoadResult load;
        bool showSideBySide = true;        ///< the "View Mode" picker; side by side for every new view
        bool useEnhancedSideBySide = false; ///< preference "useEnhancedSideBySide"
        bool enableAIFeatures = false;      ///< preference "enableAIFeatures"
        bool isAuthenticated = false;       ///< an API key is stored
        /// Why no key could be read (the keyring did not answer, none runs); empty when a key
        /// was read or is simply missing.
        QString keyUnreadable;
        /// Whether `load` is a finished load's result. Before the first one ends there is no
        /// diff text yet, which is not the same as a file without changes.
        bool loaded = true;
    };

    explicit DiffViewPresenter(Input input);

    Body body() const;
    Display display() const;
    /// The AI summary bar shows only with AI features on and a key stored, or with a key the
    /// keyring could not give: then it shows disabled, saying why (aiBarUnavailable()).
    bool showsAIBar() const
    {
        return m_input.enableAIFeatures && (m_input.isAuthenticated || !m_input.keyUnreadable.isEmpty());
    }
    /// Why the shown bar cannot generate; empty when it can (or is not shown).
    QString aiBarUnavailable() const
    {
        return showsAIBar() && !m_input.isAuthenticated ? m_input.keyUnreadable : QString();
    }
    /// Counts over the unified lines; 0 without parsed lines. A count of 0 shows no label.
    int addedCount() const { return m_added; }
    int removedCount() const { return m_removed; }
    /// The diff ends inside a hunk (it was cut at the read cap): the counts are of the lines
    /// shown, not of the whole change, and the header says so (countsScope()).
    bool countsArePartial() const { return m_partial; }
    /// What the header says beside partial counts; empty when they are the whole change's.
    QString countsScope() const { return m_partial ? partialCountsScope() : QString(); }
    static QString partialCountsScope() { return QStringLiteral("in the lines shown"); }
    /// Whether some hunk of `diff` holds fewer lines than its header declares: git writes
    /// every hunk whole, so only a cut leaves one short.
    static bool endsInsideAHunk(const ProcessedDiff &diff);
    /// What git said, introduced so it does not read as the diff; empty unless body() is error.
    QString errorText() const;
    /// What the lines cannot say (binary, conflict, rename, Latin-1); empty: no notice.
    QString notice() const { return m_input.load.notice; }

private:
    Input m_input;
    int m_added = 0;
    int m_removed = 0;
    bool m_partial = false;
};
