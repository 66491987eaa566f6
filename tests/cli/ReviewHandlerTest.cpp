#include "ReviewHandler.h"
#include "ZeltoRun.h"
#include "support/FakeMessages.h"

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

// A stranger's folder whose code files are links: to a private key outside it and to the
// process's own environment (which holds the API key), beside a real file and a link that
// stays inside. Only what stays inside is ever sent.
TEST(ReviewHandler, FilesNamedByAPathAreReadOnlyWhereTheyReallyLie)
{
    QTemporaryDir home;
    QTemporaryDir place;
    const QString secret = place.filePath(QStringLiteral("id_rsa"));
    touch(secret, "PRIVATE-KEY-BYTES");
    const QString repo = place.filePath(QStringLiteral("repo"));
    touch(repo + QStringLiteral("/src/ok.py"), "print('ok')\n");
    ASSERT_TRUE(QFile::link(repo + QStringLiteral("/src/ok.py"), repo + QStringLiteral("/src/alias.py")));
    ASSERT_TRUE(QFile::link(secret, repo + QStringLiteral("/src/settings.py")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/environ"), repo + QStringLiteral("/src/env.py")));

    FakeHttpServer server;
    for (int i = 0; i < 4; ++i)
        server.enqueue(FakeMessages::stream(QStringLiteral("Fine.")));
    QProcessEnvironment env = ZeltoRun::environment(home.path(), &server);
    env.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("test-key-in-the-environment"));

    struct Case {
        const char *name;
        QStringList args;
        int exitCode;
        QString said; ///< on standard output or error
    };
    const Case cases[] = {
        {"a folder: the two links that leave it are skipped and said", {QStringLiteral("review"), repo}, 0,
         QStringLiteral("Skipped ") + repo + QStringLiteral("/src/env.py: It is a file of the system's /proc folder")},
        {"a folder, the key", {QStringLiteral("review"), repo}, 0,
         QStringLiteral("Skipped ") + repo + QStringLiteral("/src/settings.py: It leads to ") + secret},
        {"a named link to a key", {QStringLiteral("review"), repo + QStringLiteral("/src/settings.py")}, 1,
         QStringLiteral("It leads to ") + secret},
        {"a named link to the environment", {QStringLiteral("review"), repo + QStringLiteral("/src/env.py")}, 1,
         QStringLiteral("/proc folder")},
        {"code --file through a link", {QStringLiteral("code"), QStringLiteral("tidy"), QStringLiteral("--file"),
                                         repo + QStringLiteral("/src/settings.py")}, 1, QStringLiteral("outside")},
        {"chat --file of the environment", {QStringLiteral("chat"), QStringLiteral("--file"),
                                             QStringLiteral("/proc/self/environ")}, 1, QStringLiteral("/proc folder")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoRun r = ZeltoRun::run(c.args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.standardError.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.standardOutput + r.standardError).contains(c.said))
            << (r.standardOutput + r.standardError).toStdString();
    }
    // Two folder reviews of the real file and the link beside it; nothing else was sent.
    const QList<FakeHttpServer::Request> requests = server.requests();
    EXPECT_EQ(requests.size(), 4);
    for (const FakeHttpServer::Request &request : requests) {
        EXPECT_TRUE(request.body.contains("print('ok')"));
        EXPECT_FALSE(request.body.contains("PRIVATE-KEY-BYTES"));
        EXPECT_FALSE(request.body.contains("test-key-in-the-environment"));
    }
}
