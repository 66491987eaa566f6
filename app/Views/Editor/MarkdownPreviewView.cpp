/*
 * Turns Markdown into a themed HTML page, shows it if it differs from the page on screen, and
 * passes clicked links through a filter to a replaceable opener.
 */
#include "MarkdownPreviewView.h"

#include "ViewModels/Editor/InertTextDocument.h"
#include "ViewModels/Editor/MarkdownConverter.h"

#include <QDesktopServices>
#include <QEvent>
#include <QScrollBar>

MarkdownPreviewView::MarkdownPreviewView(QWidget *parent)
    : QTextBrowser(parent)
    , m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    // The browser must not follow links itself; a click then does no more than emit anchorClicked,
    // handled below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Markdown Preview"));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (MarkdownConverter::opensExternally(url))
            m_opener(url);
    });
}

void MarkdownPreviewView::setMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    // Lightness runs from 0 to 255: a base colour at 40 gives the dark page, one at 128 the light
    // page.
    const bool dark = palette().color(QPalette::Base).lightness() < 128;
    const QString page =
        MarkdownConverter::pageHtml(markdown, dark ? MarkdownConverter::Theme::dark : MarkdownConverter::Theme::light);
    if (page == m_shown)
        return;
    m_shown = page;
    // setHtml() goes back to the top, so the position is read before it and restored after the
    // margin is set.
    const int scroll = verticalScrollBar()->value();
    setHtml(page);
    // The text keeps clear of the pane's edges; the page's CSS cannot say so to this browser.
    document()->setDocumentMargin(16);
    verticalScrollBar()->setValue(scroll);
}

void MarkdownPreviewView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_shown.isEmpty())
        setMarkdown(m_markdown);
}

QVariant MarkdownPreviewView::loadResource(int type, const QUrl &)
{
    return InertTextDocument::refusedResource(type);
}

#include "moc_MarkdownPreviewView.cpp"
