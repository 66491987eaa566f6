#include "EditorAutoSave.h"

#include "EditorDocument.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <Platform/Clock.h>

#include <utility>

namespace {

const QString kAutoSaveKey = QStringLiteral("enableAutoSave");

} // namespace

EditorAutoSave::EditorAutoSave(EditorDocument &document, const Preferences &prefs, Clock &clock, QObject *parent)
    : QObject(parent), m_document(document), m_prefs(prefs), m_clock(clock)
{
    connect(&m_document, &EditorDocument::edited, this, &EditorAutoSave::restart);
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kAutoSaveKey && !PreferenceDefaults::boolean(m_prefs, kAutoSaveKey))
            cancel();
    });
}

EditorAutoSave::~EditorAutoSave()
{
    cancel();
}

void EditorAutoSave::restart()
{
    cancel();
    if (!PreferenceDefaults::boolean(m_prefs, kAutoSaveKey) || !m_document.hasUnsavedChanges())
        return;
    schedule(kDelayMs);
}

void EditorAutoSave::schedule(int delayMs)
{
    m_pending = m_clock.schedule(delayMs, this, [this, path = m_document.path()] {
        m_pending = 0;
        // The edits belong to the file that was open when they were typed.
        if (m_document.path() != path || !m_document.hasUnsavedChanges())
            return;
        // Only a failed write is worth another try by itself; a file changed, deleted or
        // read-only waits for the user's Save.
        if (m_document.autoSave() == EditorDocument::SaveResult::failed)
            schedule(kRetryMs);
    });
}

void EditorAutoSave::cancel()
{
    if (m_pending)
        m_clock.cancel(std::exchange(m_pending, 0));
}

#include "moc_EditorAutoSave.cpp"
