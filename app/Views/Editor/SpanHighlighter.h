#pragma once

#include "Models/SyntaxHighlighting.h"

#include <QPointer>
#include <QSyntaxHighlighter>

class Clock;

/// Colours a document with SyntaxHighlighting's spans. The spans are computed over the whole
/// text (rules span lines) on a worker thread, a short while after the last edit, and applied
/// per block as formats, which never enter the undo stack. Until a new computation lands, an
/// edited block keeps the colours of the text that was there (stale for a moment, never slow).
class SpanHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpanHighlighter(QTextDocument *document, SyntaxLanguage language, Clock &clock);

    /// Computes the spans now, on the calling thread, and repaints: for the first showing.
    void recomputeNow();
    /// Milliseconds after the last edit before the spans are recomputed.
    static constexpr int debounceMs = 150;

Q_SIGNALS:
    /// New spans were applied.
    void spansApplied();

protected:
    void highlightBlock(const QString &text) override;

private:
    void scheduleRecompute();
    void apply(const QList<SyntaxSpan> &spans);

    SyntaxLanguage m_language;
    Clock &m_clock;
    QList<SyntaxSpan> m_spans;
    quint64 m_pending = 0;
    quint64 m_generation = 0;
    bool m_dark = false;
    bool m_applying = false;
};
