#include "SpanHighlighter.h"

#include "Extensions/ColorAdaptive.h"
#include "Platform/Background.h"
#include "Platform/Clock.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

/// The colours a block was last drawn with, relative to its start; it moves with the block
/// when lines are inserted or removed above it.
class BlockSpans : public QTextBlockUserData {
public:
    explicit BlockSpans(QList<SyntaxSpan> list) : spans(std::move(list)) {}
    QList<SyntaxSpan> spans;
};

} // namespace

SpanHighlighter::SpanHighlighter(QTextDocument *document, SyntaxLanguage language, Clock &clock)
    : QSyntaxHighlighter(document), m_language(language), m_clock(clock)
{
    m_dark = isDarkAppearance();
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Our own reformatting reports itself as a change too; only edits start a recompute.
        if ((removed || added) && !m_applying)
            scheduleRecompute();
    });
}

void SpanHighlighter::forgetSpans()
{
    m_spans.clear();
    m_compute.cancel();
}

void SpanHighlighter::recompute()
{
    m_clock.cancel(m_pending);
    m_pending = 0;
    startRecompute();
}

void SpanHighlighter::scheduleRecompute()
{
    m_clock.cancel(m_pending);
    m_pending = m_clock.schedule(debounceMs, this, [this] {
        m_pending = 0;
        startRecompute();
    });
}

void SpanHighlighter::startRecompute()
{
    // A newer computation, or a load that forgot the spans, makes this one's result stale.
    m_compute.run([text = document()->toPlainText(), language = m_language] {
            return SyntaxHighlighting::computeSpans(text, language);
        },
        [this](const QList<SyntaxSpan> &spans) { apply(spans); });
}

void SpanHighlighter::apply(const QList<SyntaxSpan> &spans)
{
    m_spans = spans;
    // Formats live in the layout, not the text: rehighlighting does not touch the undo stack.
    const bool modified = document()->isModified();
    m_applying = true;
    // A keystroke changes the colours of a line or two; repainting every block of a large
    // file after each pause would stall the window, so only blocks whose colours differ are.
    // When many differ (the first colouring, a theme change), they are coloured a slice at a
    // time between events: one pass over a large file would hold the window for seconds.
    const Background::Task::Ticket sweep = m_sweeps.renew();
    QList<QTextBlock> stale;
    const int limit = std::max(64, document()->blockCount() / 16);
    for (QTextBlock block = document()->begin(); block.isValid() && stale.size() <= limit; block = block.next()) {
        if (isStale(block))
            stale.append(block);
    }
    if (stale.size() <= limit) {
        for (const QTextBlock &block : std::as_const(stale))
            rehighlightBlock(block);
    }
    m_applying = false;
    document()->setModified(modified);
    if (stale.size() > limit) {
        colourFrom(stale.first().blockNumber(), sweep);
        return;
    }
    Q_EMIT spansApplied();
}

bool SpanHighlighter::isStale(const QTextBlock &block) const
{
    const auto *shown = static_cast<const BlockSpans *>(block.userData());
    return !shown || shown->spans != SyntaxHighlighting::spansIn(m_spans, block.position(), block.length() - 1);
}

void SpanHighlighter::colourFrom(int blockNumber, const Background::Task::Ticket &sweep)
{
    if (!sweep.isCurrent())
        return; // newer spans started their own sweep
    QElapsedTimer slice;
    slice.start();
    const bool modified = document()->isModified();
    m_applying = true;
    QTextBlock block = document()->findBlockByNumber(blockNumber);
    // One edit block around the slice: the layout is updated once for it, not once a block.
    QTextCursor batch(document());
    batch.beginEditBlock();
    while (block.isValid() && slice.elapsed() < sliceMs) {
        if (isStale(block))
            rehighlightBlock(block);
        block = block.next();
    }
    batch.endEditBlock();
    m_applying = false;
    document()->setModified(modified);
    if (block.isValid()) {
        const int next = block.blockNumber();
        QTimer::singleShot(0, this, [this, next, sweep] { colourFrom(next, sweep); });
        return;
    }
    Q_EMIT spansApplied();
}

void SpanHighlighter::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    const QList<SyntaxSpan> spans = SyntaxHighlighting::spansIn(m_spans, block.position(), int(text.size()));
    setCurrentBlockUserData(new BlockSpans(spans));
    for (const SyntaxSpan &span : spans) {
        const QColor color = SyntaxHighlighting::color(span.role, m_dark);
        if (color.isValid())
            setFormat(span.start, span.length, color);
    }
}

#include "moc_SpanHighlighter.cpp"
