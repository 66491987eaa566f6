#include "ReviewHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(ReviewHandler, SelectsCodeFilesBelowAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    struct Entry {
        const char *path;
        bool kept;
    };
    const Entry entries[] = {
        {"main.cpp", true},
        {"UTIL.JS", true},              // extension compared in lower case
        {"lib/deep/more/x.rs", true},
        {".hidden/secret.py", true},    // hidden folders are walked
        {".config.ts", true},
        {"Makefile", false},            // no extension
        {"README.md", false},
        {"notes.cpp.txt", false},
        {".git/hooks/pre-commit.py", false}, // version control internals are not code to review
        {".git/x.c", false},
        {"node_modules/chart.js/index.js", true},
    };
    for (const Entry &e : entries)
        touch(root + u'/' + QLatin1String(e.path));
    // A folder named like a code file is not a file to read.
    QDir().mkpath(root + QStringLiteral("/bn.js"));
    // A link back up must not make the walk endless.
    QFile::link(root, root + QStringLiteral("/lib/loop"));

    QStringList expected;
    for (const Entry &e : entries) {
        if (e.kept)
            expected.append(root + u'/' + QLatin1String(e.path));
    }
    expected.sort();
    EXPECT_EQ(ReviewHandler::codeFilesIn(root), expected);

    // The folder is joined as given, so a trailing slash doubles.
    const QStringList withSlash = ReviewHandler::codeFilesIn(root + u'/');
    ASSERT_FALSE(withSlash.isEmpty());
    EXPECT_TRUE(withSlash.first().startsWith(root + QStringLiteral("//")));

    EXPECT_TRUE(ReviewHandler::codeFilesIn(root + QStringLiteral("/lib/deep/more/x.rs/none")).isEmpty());
}

TEST(ReviewHandler, PromptNamesTheFocusAndOptionalFixes)
{
    const QString structure = QStringLiteral(
        "\nStructure your review as follows:\n1. Summary of findings\n2. Detailed issues (if any)\n3. Positive aspects\n4. Recommendations");
    EXPECT_EQ(ReviewHandler::systemPrompt(ReviewType::security, false),
              QStringLiteral("You are a code reviewer. Focus on security issues, vulnerabilities, and potential attack vectors.")
                  + structure);
    EXPECT_EQ(ReviewHandler::systemPrompt(ReviewType::style, true),
              QStringLiteral("You are a code reviewer. Review code style, formatting, naming conventions, and consistency."
                             " For each issue found, provide specific code fixes or improvements.")
                  + structure);
    EXPECT_EQ(ReviewHandler::reviewPrompt(ReviewType::general, false, QStringLiteral("src//a.py"), QStringLiteral("x=1")),
              ReviewHandler::systemPrompt(ReviewType::general, false)
                  + QStringLiteral("\n\nFile: a.py\nPath: src//a.py\n\nContent:\n```\nx=1\n```\n\nPlease provide a detailed review."));
}
