/*
 * Turns a load result and the view's settings into what the diff view shows. The constructor walks
 * the processed diff once for the added and removed counts and for whether the diff is partial;
 * the other answers are worked out from the stored input when asked.
 */
#include "DiffViewPresenter.h"

#include "Models/DiffParser.h"

DiffViewPresenter::DiffViewPresenter(Input input) : m_input(std::move(input))
{
    if (!m_input.load.processedDiff)
        return;
    for (const DiffLine &line : m_input.load.processedDiff->unifiedLines) {
        if (line.changeType == DiffLine::ChangeType::added)
            ++m_added;
        else if (line.changeType == DiffLine::ChangeType::removed)
            ++m_removed;
    }
    // The reader knows when it cut; a cut it did not report still leaves a hunk short.
    m_partial = m_input.load.isCut || endsInsideAHunk(*m_input.load.processedDiff);
}

// Weighs the lines seen in each hunk against the counts in its header. "@@ -1,3 +1,4 @@" promises
// 3 old and 4 new lines; two unchanged and one added give 2 and 3, so the hunk is short.
bool DiffViewPresenter::endsInsideAHunk(const ProcessedDiff &diff)
{
    std::optional<DiffParser::HunkStart> hunk;
    qint64 oldSeen = 0;
    qint64 newSeen = 0;
    // Without a parsed header there is nothing to compare, so this is false.
    const auto short_ = [&] { return hunk && (oldSeen < hunk->oldCount || newSeen < hunk->newCount); };
    for (const DiffLine &line : diff.unifiedLines) {
        switch (line.changeType) {
        case DiffLine::ChangeType::contextSeparator:
            if (short_())
                return true;
            // A combined diff's "@@@" header counts each parent apart: its lines cannot be
            // weighed against it here.
            hunk = line.content.startsWith(QLatin1String("@@ ")) ? DiffParser::parseHunkHeader(line.content)
                                                                 : std::nullopt;
            oldSeen = newSeen = 0;
            break;
        case DiffLine::ChangeType::added: ++newSeen; break;
        case DiffLine::ChangeType::removed: ++oldSeen; break;
        case DiffLine::ChangeType::unchanged:
            ++oldSeen;
            ++newSeen;
            break;
        }
    }
    // No separator follows the last hunk, so it is checked here.
    return short_();
}

// The order matters: an error is asked for before the empty diff text, or a failed load without
// text would read as no changes.
DiffViewPresenter::Body DiffViewPresenter::body() const
{
    if (!m_input.loaded)
        return Body::loading;
    if (m_input.load.errorMessage)
        return Body::error;
    if (m_input.load.gitDiffContent.isEmpty())
        return Body::noChanges;
    if (!m_input.load.processedDiff)
        return Body::loading;
    return Body::diff;
}

DiffViewPresenter::Display DiffViewPresenter::display() const
{
    if (!m_input.showSideBySide)
        return Display::unified;
    return m_input.useEnhancedSideBySide ? Display::enhancedSideBySide : Display::minimalSideBySide;
}

QString DiffViewPresenter::errorText() const
{
    if (!m_input.load.errorMessage)
        return QString();
    return QStringLiteral("Could not show the diff:\n") + *m_input.load.errorMessage;
}
