/*
 * Exports Markdown to PDF files in a temporary folder and inspects the raw bytes for page count
 * and paper size. The writer gives nullopt on success and a message on failure, so both outcomes
 * are checked through its return value as well as on disk. The file name suggested for an export
 * is checked at the end.
 */
#include "ViewModels/Editor/MarkdownPdfExport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Latin-1 turns each byte into one character, so the binary streams in a PDF can't upset the
// search. The count works only while page objects stand uncompressed in the file.
int pageCount(const QByteArray &pdf)
{
    // Each page object carries "/Type /Page"; the page tree is "/Type /Pages".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++n;
    return n;
}

// A file that can't be opened gives an empty array, which fails the callers' checks on the
// signature or page count.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MarkdownPdfExport, ALongTextGivesEveryPageOnLetterPaper)
{
    QTemporaryDir dir;
    QString markdown = QStringLiteral("# Long spec\n");
    // With 300 items the text needs many pages; the test asks only for more than five, leaving
    // room for differences in fonts and spacing.
    for (int i = 0; i < 300; ++i)
        markdown += QStringLiteral("- item number %1 of the list\n").arg(i);
    markdown += QStringLiteral("THE LAST LINE");
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(markdown, path), std::nullopt);
    const QByteArray pdf = readAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(pageCount(pdf), 5);
    // US Letter: 612 x 792 points.
    const qsizetype box = pdf.indexOf("/MediaBox");
    // Forty bytes hold the key and its four numbers, written either as 612 or as 612.000. Without
    // a box, indexOf gives -1 and the slice starts at the file's signature, where the anchored
    // pattern fails.
    EXPECT_TRUE(QString::fromLatin1(pdf.mid(box, 40))
                    .contains(QRegularExpression(QStringLiteral("^/MediaBox\\s*\\[\\s*0\\s+0\\s+612(\\.0+)?\\s+792(\\.0+)?\\s*\\]"))))
        << pdf.mid(box, 40).constData();

    const QString shortPath = dir.filePath(QStringLiteral("short.pdf"));
    ASSERT_EQ(MarkdownPdfExport::write(QStringLiteral("# One\nline"), shortPath), std::nullopt);
    EXPECT_EQ(pageCount(readAll(shortPath)), 1);
}

TEST(MarkdownPdfExport, AFailedWriteIsReportedAndLeavesNoFile)
{
    QTemporaryDir dir;
    // The parent folder doesn't exist, so the file can't be created there.
    const QString path = dir.filePath(QStringLiteral("missing-folder/out.pdf"));
    const std::optional<QString> failure = MarkdownPdfExport::write(QStringLiteral("# x"), path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not export PDF: "))) << qPrintable(*failure);
    EXPECT_FALSE(QFile::exists(path));

    EXPECT_EQ(MarkdownPdfExport::suggestedName(QStringLiteral("/r/specs/3-user-spec-login.md")),
              QStringLiteral("3-user-spec-login.pdf"));
    EXPECT_EQ(MarkdownPdfExport::suggestedName(QStringLiteral("/r/notes.markdown")), QStringLiteral("notes.pdf"));
}
