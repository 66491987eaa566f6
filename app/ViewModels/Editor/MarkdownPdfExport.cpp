#include "MarkdownPdfExport.h"

#include "MarkdownConverter.h"

#include <Platform/FileAccess.h>

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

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
        QTextDocument document;
        // Printing uses the light page whatever the screen's theme: paper is white.
        document.setHtml(MarkdownConverter::pageHtml(markdown, MarkdownConverter::Theme::light));
        // print() lays the document out on the writer's pages and emits every one of them.
        document.print(&writer);
    }
    if (pdf.isEmpty())
        return QStringLiteral("Could not generate PDF data");
    if (const std::optional<QString> failure = FileAccess::writeAtomically(path, pdf))
        return QStringLiteral("Could not export PDF: ") + *failure;
    return std::nullopt;
}

QString MarkdownPdfExport::suggestedName(const QString &markdownPath)
{
    const QFileInfo info(markdownPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".pdf");
}
