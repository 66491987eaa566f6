// A commit's message is what the dialog showed, only the white space at its end left out, stored
// as UTF-8 under a label that says so, whatever the repository's cleanup, comment character,
// encoding, template or signing keys say.
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The commit object's header and message, as stored.
std::pair<QByteArray, QByteArray> storedCommit(GitRepoFixture &repo)
{
    const QByteArray object = repo.git({"cat-file", "commit", "HEAD"}).out;
    const qsizetype split = object.indexOf("\n\n");
    return {object.left(split), object.mid(split + 2)};
}

} // namespace

TEST(CommitMessage, IsStoredAsTypedWhateverTheRepositorySets)
{
    // Every line that starts with the comment character git would strip, "#" as well.
    const QString typed = QStringLiteral("Title\n\nThis line stays\nThat line too\n# and this one\n\n\ncafé  \n\n");
    const QByteArray stored = "Title\n\nThis line stays\nThat line too\n# and this one\n\n\ncaf\xc3\xa9\n";
    const struct {
        const char *name;
        bool every; // a commit of every change rather than of some paths
        std::function<void(Repository &, GitRepoFixture &)> commit;
    } cases[] = {
        {"some paths",
         false,
         [&](Repository &repository, GitRepoFixture &repo) {
             EXPECT_TRUE(succeeded(repository.actions().commit({repo.absolutePath("a.txt")}, typed)));
         }},
        {"every change",
         true,
         [&](Repository &repository, GitRepoFixture &repo) {
             EXPECT_TRUE(succeeded(repository.actions().commit({repo.absolutePath("a.txt")}, typed,
                                                               RepositoryActions::Coverage::every)));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.write("template.txt", "From the template\n");
        repo.commitAll("initial");
        for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>>{
                 {"commit.cleanup", "strip"},
                 {"core.commentChar", "T"},
                 {"i18n.commitEncoding", "ISO-8859-1"},
                 {"commit.template", "template.txt"},
                 {"commit.verbose", "true"},
                 {"commit.gpgSign", "true"},
                 {"format.signOff", "true"}})
            repo.git({"config", key, value});
        repo.write("a.txt", "b\n");
        Repository repository = openedAt(repo.path());
        QStringList asked;
        repository.setProgramConsent([&](const RepositoryPrograms &programs) {
            for (const RepositoryProgram &program : programs.programs)
                asked << program.setting;
            return false;
        });
        c.commit(repository, repo);
        const auto [header, message] = storedCommit(repo);
        EXPECT_EQ(message, stored);
        EXPECT_FALSE(header.contains("\nencoding ")) << header.toStdString();
        EXPECT_FALSE(header.contains("gpgsig")) << header.toStdString();
        // Signing runs a program: it is asked about, and without a yes nothing is signed.
        EXPECT_TRUE(asked.contains("commit.gpgsign")) << asked.join(", ").toStdString();
    }
}
