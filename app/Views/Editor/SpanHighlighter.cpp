#include "SpanHighlighter.h"

#include "Platform/Clock.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QTextDocument>
#include <QtConcurrent>

SpanHighlighter::SpanHighlighter(QTextDocument *document, SyntaxLanguage language, Clock &clock)
    : QSyntaxHighlighter(document), m_language(language), m_clock(clock)
{
    m_dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Our own reformatting reports itself as a change too; only edits start a recompute.
        if ((removed || added) && !m_applying)
            scheduleRecompute();
    });
}

void SpanHighlighter::recomputeNow()
{
    ++m_generation;
    apply(SyntaxHighlighting::computeSpans(document()->toPlainText(), m_language));
}

void SpanHighlighter::scheduleRecompute()
{
    m_clock.cancel(m_pending);
    m_pending = m_clock.schedule(debounceMs, this, [this] {
        m_pending = 0;
        const quint64 generation = ++m_generation;
        auto *watcher = new QFutureWatcher<QList<SyntaxSpan>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation == m_generation)
                apply(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run([text = document()->toPlainText(), language = m_language] {
            return SyntaxHighlighting::computeSpans(text, language);
        }));
    });
}

void SpanHighlighter::apply(const QList<SyntaxSpan> &spans)
{
    m_spans = spans;
    // Formats live in the layout, not the text: rehighlighting does not touch the undo stack.
    const bool modified = document()->isModified();
    m_applying = true;
    rehighlight();
    m_applying = false;
    document()->setModified(modified);
    Q_EMIT spansApplied();
}

void SpanHighlighter::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    for (const SyntaxSpan &span : SyntaxHighlighting::spansIn(m_spans, block.position(), int(text.size()))) {
        const QColor color = SyntaxHighlighting::color(span.role, m_dark);
        if (color.isValid())
            setFormat(span.start, span.length, color);
    }
}
