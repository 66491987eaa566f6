/*
 * Exports Markdown to PDF files in temporary folders and inspects the result, partly by searching
 * the raw PDF bytes and partly through the text document's layout. The tests cover page size and
 * page count, failed writes, pictures that must not be loaded, and headings that must stay with
 * their text. An export returns no value on success and a message on failure, so each test checks
 * that before it reads the file. The picture test covers two layers: the converter, and the
 * document class beneath it.
 */
#include "ViewModels/Editor/InertTextDocument.h"
#include "ViewModels/Editor/MarkdownConverter.h"
#include "ViewModels/Editor/MarkdownPdfExport.h"
#include "support/FakeHttpServer.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include "support/TestFiles.h"

namespace {

// Counts page objects in the raw bytes. The look-ahead rejects "/Type /Pages", which would
// otherwise add one for each page tree node.
int pageCount(const QByteArray &pdf)
{
    // Each page object carries "/Type /Page"; the page tree is "/Type /Pages".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

TEST(MarkdownPdfExport, ALongTextGivesEveryPageOnLetterPaper)
{
    QTemporaryDir dir;
    QString markdown = QStringLiteral("# Long spec\n");
    for (int i = 0; i < 300; ++i)
        markdown += QStringLiteral("- item number %1 of the list\n").arg(i);
    markdown += QStringLiteral("THE LAST LINE");
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(markdown, path), std::nullopt);
    const QByteArray pdf = TestFiles::read(path, {});
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // A loose bound, since the number of items on a page depends on the fonts: more than five
    // pages for 300 items leaves room for up to 50 items a page.
    EXPECT_GT(pageCount(pdf), 5);
    // US Letter: 612 x 792 points.
    const qsizetype box = pdf.indexOf("/MediaBox");
    EXPECT_TRUE(QString::fromLatin1(pdf.mid(box, 40))
                    .contains(QRegularExpression(QStringLiteral("^/MediaBox\\s*\\[\\s*0\\s+0\\s+612(\\.0+)?\\s+792(\\.0+)?\\s*\\]"))))
        << pdf.mid(box, 40).constData();

    const QString shortPath = dir.filePath(QStringLiteral("short.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(QStringLiteral("# One\nline"), shortPath), std::nullopt);
    EXPECT_EQ(pageCount(TestFiles::read(shortPath, {})), 1);
}

// The target's folder doesn't exist, so the file can't be created whatever rights the test runs
// with.
TEST(MarkdownPdfExport, AFailedWriteIsReportedAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing-folder/out.pdf"));
    const std::optional<QString> failure = MarkdownPdfExport::write(QStringLiteral("# x"), path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not export PDF: "))) << qPrintable(*failure);
    EXPECT_FALSE(QFile::exists(path));

    // The name keeps the last path component and swaps its extension for "pdf", whether that was
    // "md" or "markdown".
    EXPECT_EQ(MarkdownPdfExport::suggestedName(QStringLiteral("/r/specs/3-user-spec-login.md")),
              QStringLiteral("3-user-spec-login.pdf"));
    EXPECT_EQ(MarkdownPdfExport::suggestedName(QStringLiteral("/r/notes.markdown")), QStringLiteral("notes.pdf"));
}

TEST(MarkdownPdfExport, ATextReadsNothingItNames)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A private picture outside the repository: a solid colour that would be embedded whole.
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0x12, 0x34, 0x56));
    ASSERT_TRUE(picture.save(secret));
    FakeHttpServer server;
    // The list mixes an endless device, a pipe, one picture by path and by file URL, and a web
    // address, so both local and network loading would be noticed.
    const QStringList sources = {QStringLiteral("/dev/zero"), fifo, secret, QUrl::fromLocalFile(secret).toString(),
                                 server.url() + QStringLiteral("/tracker.png")};
    QString markdown = QStringLiteral("# Pictures\n");
    // Each source is named twice, as raw HTML, which the converter turns into text, and in image
    // syntax, which it turns into a link.
    for (const QString &source : sources)
        markdown += QStringLiteral("<img src=\"%1\">\n![x](%1)\n").arg(source);

    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(markdown, path), std::nullopt);
    const QByteArray pdf = TestFiles::read(path, {});
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // An embedded picture is a PDF object whose dictionary holds this subtype, so its absence
    // means that no image was drawn into the file.
    EXPECT_FALSE(QString::fromLatin1(pdf).contains(QRegularExpression(QStringLiteral("/Subtype\\s*/Image"))))
        << "a picture was embedded";
    EXPECT_TRUE(server.requests().isEmpty());

    // Below the converter, the document itself loads nothing: markup that asks for every
    // source lays out with the placeholder, at once.
    for (const QString &source : sources) {
        InertTextDocument document;
        // The HTML goes straight into the document, because the converter would have escaped the
        // tag and hidden what this class does itself.
        document.setHtml(QStringLiteral("<img src=\"%1\" width=30000 height=30000>").arg(source));
        // Asking for the size forces the layout, the step in which image sizes are needed.
        document.documentLayout()->documentSize();
        // The placeholder is 16 x 16 for every source, though the markup asks for 30000 x 30000
        // and the saved picture is 64 x 64.
        const QImage shown = document.resource(QTextDocument::ImageResource, QUrl(source)).value<QImage>();
        EXPECT_EQ(shown.size(), QSize(16, 16)) << qPrintable(source);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(MarkdownPdfExport, ASpecReadsLikeADocument)
{
    // A 28-line spec, as the spec writer makes them: one Letter page.
    QString spec = QStringLiteral("# 3 Login\n\nCreated on 2026-01-01\n\n## Overview\n");
    // The marker appears twice in the text and a single arg call fills both. Counting starts at
    // one so that the converter makes a numbered list.
    for (int i = 1; i <= 10; ++i)
        spec += QStringLiteral("%1. Step number %1 of the task\n").arg(i);
    spec += QStringLiteral("\n## Checks\n");
    for (int i = 0; i < 8; ++i)
        spec += QStringLiteral("- [ ] check %1\n").arg(i);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spec.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(spec, path), std::nullopt);
    EXPECT_EQ(pageCount(TestFiles::read(path, {})), 1);

    // Wherever the text before it ends, a heading never stands alone at the foot of a page.
    const QSizeF page(672, 912);
    // The growing filler moves the headings down the page step by step, so that some runs put them
    // near its foot.
    for (int lines = 30; lines < 60; ++lines) {
        QString markdown;
        for (int i = 0; i < lines; ++i)
            markdown += QStringLiteral("filler paragraph %1\n\n").arg(i);
        markdown += QStringLiteral("# Title\n## Section\nThe first line of the section.");
        InertTextDocument document;
        document.setHtml(MarkdownConverter::pageHtml(markdown));
        // Without a margin, block positions can be divided by the page height directly.
        document.setDocumentMargin(0);
        MarkdownPdfExport::paginate(document, page);
        QAbstractTextDocumentLayout *layout = document.documentLayout();
        QTextBlock title = document.begin();
        // Filler paragraphs have heading level 0, so the walk stops at "# Title".
        while (title.isValid() && title.blockFormat().headingLevel() != 1)
            title = title.next();
        ASSERT_TRUE(title.isValid());
        // Skips "## Section" to reach the text after both headings, so two headings in a row must
        // move together.
        const QTextBlock text = title.next().next();
        // Cutting off the fraction gives a page index from zero: a top at 900 is on page 0, one at
        // 920 on page 1, for a height of 912.
        const int titlePage = int(layout->blockBoundingRect(title).top() / page.height());
        // Line positions are relative to their block, so the block's top is added. The bottom edge
        // is used, so a first line that crosses the page end counts as being on the next page.
        const int textPage = int((layout->blockBoundingRect(text).top() + text.layout()->lineAt(0).rect().bottom())
                                 / page.height());
        EXPECT_EQ(titlePage, textPage) << lines << " filler paragraphs";
    }
}
