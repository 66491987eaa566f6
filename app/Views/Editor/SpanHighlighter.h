#pragma once

#include "Models/SyntaxHighlighting.h"

#include <Platform/Background.h>

#include <QPointer>
#include <QSyntaxHighlighter>

class Clock;
class QTextBlock;

/// Colours a document with SyntaxHighlighting's spans. The spans are computed over the whole
/// text (rules span lines) on a worker thread, a short while after the last edit, and applied
/// per block as formats, which never enter the undo stack. Until a new computation lands, an
/// edited block keeps the colours of the text that was there (stale for a moment, never slow).
/// Many blocks to recolour (a newly loaded file) are coloured in slices between events;
/// spansApplied() says when the last one is done.
class SpanHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpanHighlighter(QTextDocument *document, SyntaxLanguage language, Clock &clock);

    /// The rules to colour with from the next computation on (the editor moved to another file).
    void setLanguage(SyntaxLanguage language) { m_language = language; }
    /// Drops the colours of the text that is about to be replaced wholesale (a load), so its
    /// spans are not laid over the new text; also drops computations still on their way.
    void forgetSpans();
    /// Computes the spans on a worker right away, without the pause after edits: for text
    /// that was just loaded. The text shows uncoloured until spansApplied().
    void recompute();
    /// Milliseconds after the last edit before the spans are recomputed.
    static constexpr int debounceMs = 150;
    /// Longest stretch of colouring between two turns of the event loop.
    static constexpr int sliceMs = 8;

Q_SIGNALS:
    /// New spans were applied.
    void spansApplied();

protected:
    void highlightBlock(const QString &text) override;

private:
    void scheduleRecompute();
    void startRecompute();
    void apply(const QList<SyntaxSpan> &spans);
    bool isStale(const QTextBlock &block) const;
    void colourFrom(int blockNumber, const Background::Task::Ticket &sweep);

    SyntaxLanguage m_language;
    Clock &m_clock;
    QList<SyntaxSpan> m_spans;
    quint64 m_pending = 0;
    Background::Task m_compute{this};
    Background::Task m_sweeps{this}; ///< newer spans void the sweep still colouring older ones
    bool m_dark = false;
    bool m_applying = false;
};
