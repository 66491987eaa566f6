#include "MarkdownPdfExport.h"

#include "InertTextDocument.h"
#include "MarkdownConverter.h"

#include <Platform/FileAccess.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace {

// The page a y position of the laid-out document falls on.
int pageOf(qreal y, qreal pageHeight)
{
    return int(std::floor(y / pageHeight));
}

// A heading at the foot of a page, with its text on the next, moves to the next page; so does
// the run of headings it ends (a title and its first section heading stay together).
void keepHeadingsWithTheirText(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        if (block.blockFormat().headingLevel() == 0 || !next.isValid() || next.blockFormat().headingLevel() != 0)
            continue;
        QTextBlock first = block;
        while (first.previous().isValid() && first.previous().blockFormat().headingLevel() != 0)
            first = first.previous();
        const qreal top = layout->blockBoundingRect(first).top();
        const QTextLayout *nextLayout = next.layout();
        const qreal firstLineBottom = layout->blockBoundingRect(next).top()
            + (nextLayout && nextLayout->lineCount() > 0 ? nextLayout->lineAt(0).rect().bottom() : 0);
        if (pageOf(top, pageHeight) == pageOf(firstLineBottom, pageHeight) || first == document.begin())
            continue;
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(first).mergeBlockFormat(format);
    }
}

} // namespace

std::optional<QString> MarkdownPdfExport::write(const QString &markdown, const QString &path)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(54, 54, 54, 54),
                                         QPageLayout::Point));
        writer.setResolution(96);
        writer.setCreator(QStringLiteral("ZeltoWorks"));
        writer.setTitle(QFileInfo(path).completeBaseName());
        InertTextDocument document;
        // Printing uses the light page whatever the screen's theme: paper is white.
        document.setHtml(MarkdownConverter::pageHtml(markdown, MarkdownConverter::Theme::light));
        // Laid out on the writer's pages by us, so that print() keeps our breaks and margins
        // instead of adding its own (a 2 cm frame and page numbers) inside the page margins.
        document.setDocumentMargin(0);
        paginate(document, writer.pageLayout().paintRectPixels(writer.resolution()).size());
        document.print(&writer);
    }
    if (pdf.isEmpty())
        return QStringLiteral("Could not generate PDF data");
    if (const std::optional<QString> failure = FileAccess::writeAtomically(path, pdf))
        return QStringLiteral("Could not export PDF: ") + *failure;
    return std::nullopt;
}

void MarkdownPdfExport::paginate(QTextDocument &document, const QSizeF &page)
{
    document.setPageSize(page);
    keepHeadingsWithTheirText(document);
}

QString MarkdownPdfExport::suggestedName(const QString &markdownPath)
{
    const QFileInfo info(markdownPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".pdf");
}
