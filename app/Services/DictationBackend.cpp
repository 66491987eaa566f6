/*
 * Keeps the transcript and the dictating flag, with setters that signal only when
 * assignIfChanged() returns true, and supplies a default backend that just explains why it cannot
 * dictate.
 */
#include "DictationBackend.h"

#include "Extensions/AssignIfChanged.h"

void DictationBackend::setDictationText(const QString &text)
{
    if (assignIfChanged(m_text, text))
        Q_EMIT dictationTextChanged(m_text);
}

// Protected, so outside code follows the state through the signal.
void DictationBackend::setDictating(bool dictating)
{
    if (assignIfChanged(m_dictating, dictating))
        Q_EMIT dictatingChanged(m_dictating);
}

std::unique_ptr<DictationBackend> DictationBackend::createDefault(QObject *parent)
{
    return std::make_unique<UnavailableDictationBackend>(parent);
}

QString UnavailableDictationBackend::unavailableReason() const
{
    return QStringLiteral("Voice dictation is not available on this system: there is no system dictation service to start.");
}

#include "moc_DictationBackend.cpp"
