/*
 * Creates spec and plan files from templates in a temporary repository and checks their names,
 * bytes and places. A template name is looked up by templateContent, first among the repository's
 * customised files, then in the catalogue, with the default text as the last resort; fill then
 * replaces the markers. New files take the next free number, must stay inside the repository, and
 * must not replace what is there. The SpecWriter fixture gives the tests a shared repository path,
 * preferences, clock and record of own writes.
 */
#include <Models/SpecCatalogue.h>
#include <Platform/FileAccess.h>
#include <Services/OwnWrites.h>
#include <Services/Preferences.h>
#include <Services/SpecTemplateManager.h>
#include <ViewModels/Specs/TemplateCustomizationViewModel.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include "support/FakeClock.h"
#include "support/TestFiles.h"

namespace {

// Returns the raw bytes, so encoding and line endings count in a comparison. A file that cannot be
// opened gives an empty array, the same as an empty file, so compare with text that is not empty.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compared byte for byte. The first "- Notes: " ends in a blank while the two later ones do not,
// and there is no line break at the end; an editor that strips trailing blanks would break the
// test.
const QByteArray kPlan1234 = R"(# Claude Plan: Add Login Page!

## Overview
This document tracks the implementation plan and progress for spec #1234.

Focus: Users sign in
with e-mail

## Implementation Plan
*This section will be filled by Claude Code with detailed implementation steps*

### Phase 1: Analysis
- [ ] Analyze requirements
- [ ] Review existing code
- [ ] Identify dependencies

### Phase 2: Implementation
- [ ] Core implementation tasks
- [ ] Integration points
- [ ] Error handling

### Phase 3: Testing
- [ ] Unit tests
- [ ] Integration tests
- [ ] Manual testing

## Progress Log
*Claude Code will update this section with progress as tasks are completed*

### [Date] - Initial Analysis
- Status: Pending
- Notes: 

### [Date] - Implementation Started
- Status: Pending
- Notes:

### [Date] - Testing Phase
- Status: Pending
- Notes:

## Summary
*Claude Code will provide a summary of changes made*

### Files Modified
- [ ] List of files will be added here

### Key Changes
- [ ] Summary of major changes

### Testing Results
- [ ] Test results summary

## Notes
- This document is automatically updated by Claude Code during spec execution
- Each completed task should include a brief description of what was done
- Any issues or blockers should be documented in the progress log)";

// What the user typed as the focus is the spec's overview.
const QByteArray kDefaultSpec1234 = "# Spec: Add Login Page!\n\n## Overview\n"
                                    "Users sign in\nwith e-mail\n\n"
                                    "## Requirements\n1. \n2. \n3. \n\n## Tasks\n- [ ] Task 1\n- [ ] Task 2\n- [ ] Task 3\n\n"
                                    "## Notes for Claude\nWhen Claude Code processes this spec, it should:\n"
                                    "1. Create a work plan file named `1234-claude-plan-add-login-page.md`\n"
                                    "2. Break down each task into detailed implementation steps\n"
                                    "3. Propose a testing strategy";

// Gives each test a new repository folder and a writer working on it. The default locale is global
// to the process, so it is saved before the test body and put back afterwards.
class SpecWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The repository lies one level below the temporary folder, which leaves room beside it
        // for targets that count as outside.
        repo = QDir(dir.path()).filePath("repo");
        QDir().mkpath(repo);
    }
    // The next test of the same process gets the locale this one found.
    void TearDown() override { QLocale::setDefault(localeBefore); }

    // A default-constructed QLocale is a copy of the default locale at that moment, which is
    // before a test body can change it.
    const QLocale localeBefore;

    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse: prefs needs the folder, ownWrites needs the clock, and writer needs both prefs and
    // ownWrites.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
    FakeClock clock;
    OwnWrites ownWrites{clock};
    SpecTemplateManager writer{prefs, &ownWrites};
    QString repo;
};

} // namespace

TEST_F(SpecWriter, WritesTheExactSpecAndPlanBytesWhateverTheLocale)
{
    // Numbers are written plainly: a locale with digit grouping must not turn 1234 into "1.234".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The old spec has number 1233, so the next one is 1234, just long enough for German digit
    // grouping to show.
    TestFiles::write(repo + "/specs/1233-user-spec-old.md");
    const SpecTemplateManager::Result created =
        writer.createSpecFileWithTemplate("Add Login Page!", "Users sign in\nwith e-mail", "default-spec", repo, true);
    ASSERT_TRUE(created.ok()) << created.error().message.toStdString();
    EXPECT_EQ(created.value().specPath, repo + "/specs/1234-user-spec-add-login-page.md");
    EXPECT_EQ(created.value().planPath, repo + "/specs/1234-claude-plan-add-login-page.md");
    // The heading keeps the task name as typed, while the file name uses the lower-case form
    // without the exclamation mark. The line break in the focus must survive in both files.
    EXPECT_EQ(bytesOf(created.value().specPath), kDefaultSpec1234);
    EXPECT_EQ(bytesOf(created.value().planPath), kPlan1234);
    // Both are the application's own: the folder watcher does not take them for the agent's.
    EXPECT_TRUE(ownWrites.covers(created.value().specPath, clock.now()));
    EXPECT_TRUE(ownWrites.covers(created.value().planPath, clock.now()));

    // A bare spec: default template, the next number, no plan.
    const SpecTemplateManager::Result bare = writer.createSpecFile("Second", repo);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value().specPath, repo + "/specs/1235-user-spec-second.md");
    EXPECT_TRUE(bare.value().planPath.isEmpty());
    EXPECT_FALSE(QFile::exists(repo + "/specs/1235-claude-plan-second.md"));
    // Without a focus the overview asks for one; no marker is left in a spec.
    for (const auto &[name, focus] : {std::pair<const char *, const char *>{"Third", nullptr}, {"Fourth", "  \n"}, {"Fifth", ""}}) {
        // The null entry takes the call that has no focus parameter. The other two pass a focus
        // that is blank or empty, and all three must end with the same placeholder sentence.
        const SpecTemplateManager::Result made = focus
            ? writer.createSpecFileWithTemplate(name, focus, "default-spec", repo, false)
            : writer.createSpecFile(name, repo);
        ASSERT_TRUE(made.ok());
        const QByteArray text = bytesOf(made.value().specPath);
        EXPECT_TRUE(text.contains("## Overview\nBrief description of what this spec is trying to accomplish.\n"))
            << text.toStdString();
        EXPECT_FALSE(text.contains("{{")) << text.toStdString();
    }
}

TEST_F(SpecWriter, FolderFromThePreferenceMustStayInsideTheRepository)
{
    // The folder does not exist yet and is made on the way, and numbering in it starts at 1.
    prefs.setValue("systemSpecFolder", "docs/specs");
    const SpecTemplateManager::Result nested = writer.createSpecFileWithTemplate("A", "f", "bug-fix", repo, false);
    ASSERT_TRUE(nested.ok()) << nested.error().message.toStdString();
    EXPECT_EQ(nested.value().specPath, repo + "/docs/specs/1-user-spec-a.md");

    const QString outside = QDir(dir.path()).filePath("outside");
    QDir().mkpath(outside);
    // The link's own path is inside the repository, so comparing paths as text would accept it.
    // The check has to follow the link, also for "linked/deeper", where the last part does not
    // exist yet.
    QFile::link(outside, repo + "/linked");
    for (const char *value : {"../outside", "/tmp/specs", "linked", "linked/deeper"}) {
        prefs.setValue("systemSpecFolder", value);
        const SpecTemplateManager::Result refused = writer.createSpecFileWithTemplate("A", "f", "bug-fix", repo, false);
        ASSERT_FALSE(refused.ok()) << value;
        EXPECT_TRUE(refused.error().message.contains("outside the repository")) << value;
    }
    // Refusing is not enough: neither a spec nor the folder "deeper" may have been made there.
    EXPECT_TRUE(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(SpecWriter, NeverReplacesAFileAndNeverGuessesANumber)
{
    // A specs path that is a file cannot be listed: an error, not "number 1".
    TestFiles::write(repo + "/specs", "not a folder");
    const SpecTemplateManager::Result unlisted = writer.createSpecFileWithTemplate("A", "f", "bug-fix", repo, false);
    ASSERT_FALSE(unlisted.ok());
    EXPECT_EQ(bytesOf(repo + "/specs"), "not a folder");
    // Frees the name, so that the writes below can make specs as a folder.
    QFile::remove(repo + "/specs");

    // The highest number in use is the largest a qint64 can hold, 9223372036854775807. One more
    // would overflow, so an error is expected and not a wrapped or restarted number.
    TestFiles::write(repo + "/specs/" + QString::number(std::numeric_limits<qint64>::max()) + "-user-spec-last.md");
    const SpecTemplateManager::Result overflow = writer.createSpecFile("A", repo);
    ASSERT_FALSE(overflow.ok());
    EXPECT_TRUE(overflow.error().message.contains("largest spec number")) << overflow.error().message.toStdString();

    // The name another writer took between the listing and the write stays theirs.
    const QString taken = repo + "/specs/taken.md";
    TestFiles::write(taken, "theirs");
    // writeAtomically returns an optional error, so a value here means that the write was refused.
    EXPECT_TRUE(FileAccess::writeAtomically(taken, "ours", FileAccess::Existing::refuse).has_value());
    EXPECT_EQ(bytesOf(taken), "theirs");
    // QFile::exists follows links and reports false for this one, so an existence check alone
    // would take the name for free. The link itself has to count as taken, and its missing target
    // must not be created.
    QFile::link(repo + "/nowhere", repo + "/specs/dangling.md");
    EXPECT_TRUE(FileAccess::writeAtomically(repo + "/specs/dangling.md", "x", FileAccess::Existing::refuse).has_value());
    EXPECT_FALSE(QFile::exists(repo + "/nowhere"));
    // The counterpart to the refusals: with a free name the same call succeeds and returns no
    // error.
    EXPECT_FALSE(FileAccess::writeAtomically(repo + "/specs/new.md", "fresh", FileAccess::Existing::refuse).has_value());
    EXPECT_EQ(bytesOf(repo + "/specs/new.md"), "fresh");
    // No temporary is left behind.
    EXPECT_EQ(QDir(repo + "/specs").entryList(QDir::Files | QDir::Hidden).filter(".md.").size(), 0);
}

TEST(SpecTemplates, EveryCatalogueKeyHasItsOwnTextWithTheMarkers)
{
    const QString fallback = SpecTemplateManager::defaultTemplate();
    EXPECT_TRUE(fallback.startsWith("# Spec: {{TASK_NAME}}\n"));
    int keys = 0;
    for (const SpecCategory &category : SpecCatalogue::allCategories()) {
        for (const SpecTemplate &t : category.templates) {
            ++keys;
            const QString text = SpecTemplateManager::templateContent(t.templateName);
            // An unknown key gets the default text without an error, so a catalogue entry whose
            // text is missing shows itself by being equal to the fallback.
            EXPECT_NE(text, fallback) << t.templateName.toStdString();
            for (const char *marker : {"{{TASK_NAME}}", "{{SPEC_NUMBER}}", "{{TASK_LIST_NAME}}", "{{FOCUS}}"})
                EXPECT_TRUE(text.contains(marker)) << t.templateName.toStdString() << " " << marker;
            EXPECT_EQ(SpecCatalogue::resourcePath(t.templateName), category.name + "/" + t.templateName + ".md");
        }
    }
    EXPECT_EQ(keys, 20); // the catalogue's size is part of what the dialogs show
    // Keys are matched exactly, including case, and a key with a path in it is not followed to a
    // file.
    for (const char *unknown : {"default-spec", "default", "", "Bug-Fix", "../bug-fix"})
        EXPECT_EQ(SpecTemplateManager::templateContent(unknown), fallback) << unknown;
}

TEST(SpecTemplates, MarkersAreReplacedInOrderAndTheFocusLast)
{
    struct Case {
        const char *name;
        QString text;
        QString task;
        // An optional, because no focus and an empty focus are different inputs: with nullopt the
        // marker stays in the text for the caller to deal with.
        std::optional<QString> focus;
        QString expected;
    };
    // The order shows in the results. The name goes in first, so "n{{SPEC_NUMBER}}" is scanned
    // again and becomes "n7". The focus goes in last, so a marker typed by the user stays as
    // typed.
    const QList<Case> cases = {
        {"all four", "{{TASK_NAME}}|{{SPEC_NUMBER}}|{{TASK_LIST_NAME}}|{{FOCUS}}", "Add API!", QString("why"),
         "Add API!|7|add-api|why"},
        {"every occurrence", "{{SPEC_NUMBER}}{{SPEC_NUMBER}}", "x", QString(), "77"},
        {"task name is scanned by later steps", "{{TASK_NAME}}", "n{{SPEC_NUMBER}}", QString(), "n7"},
        {"focus is never scanned", "{{FOCUS}}", "x", QString("{{TASK_NAME}}"), "{{TASK_NAME}}"},
        {"bare spec keeps the focus marker", "{{FOCUS}}", "x", std::nullopt, "{{FOCUS}}"},
        {"other braces and case stay", "{{task_name}} {{OTHER}} {TASK_NAME}", "x", QString(), "{{task_name}} {{OTHER}} {TASK_NAME}"},
    };
    for (const Case &c : cases) {
        // fill does not derive the slug from the task name; it inserts the one it is given, so the
        // test supplies it.
        const QString slug = c.task == "Add API!" ? "add-api" : "x";
        EXPECT_EQ(SpecTemplateManager::fill(c.text, c.task, 7, slug, c.focus), c.expected) << c.name;
    }
}

TEST_F(SpecWriter, TheRepositoryCustomisedTemplateWinsUnlessItLeadsOutside)
{
    const QString custom = SpecTemplateManager::customTemplatesFolder(repo);
    TestFiles::write(custom + "/bug-fix.md", "Custom {{TASK_NAME}}");
    // The text comes back with its markers still in place, since replacing them is the job of
    // fill.
    EXPECT_EQ(SpecTemplateManager::templateContent("bug-fix", repo), "Custom {{TASK_NAME}}");

    const QString secret = QDir(dir.path()).filePath("secret.md");
    TestFiles::write(secret, "secret");
    // The customised file is itself a link to a file beside the repository. It must be passed over
    // in favour of the built-in roadmap text, which is recognised by its focus marker.
    QFile::link(secret, custom + "/roadmap.md");
    EXPECT_NE(SpecTemplateManager::templateContent("roadmap", repo), "secret");
    EXPECT_TRUE(SpecTemplateManager::templateContent("roadmap", repo).contains("{{FOCUS}}"));
}

// A repository that commits ".zeltoworks" (or a folder below it) as a link: the template and
// backup folders are checked to the end before anything is made, and never made where a link
// out leads. A link that stays inside is an ordinary way in.
TEST_F(SpecWriter, TemplateFoldersAreNeverMadeThroughALinkThatLeadsOut)
{
    // One placement of the link, and which of the two writers must refuse because of it.
    struct Layout {
        const char *name;
        const char *link;      ///< the link inside the repository
        bool leadsOut;         ///< to the folder outside, else to "inside" in the repository
        bool backupRefused;
        bool templatesRefused;
    };
    // A link affects the folders below it. At .zeltoworks it blocks both writers when it leads
    // out; at the templates or the backups folder it blocks one, and the other must still succeed.
    const Layout layouts[] = {
        {"the settings folder leads out", ".zeltoworks", true, true, true},
        {"the templates folder leads out", ".zeltoworks/templates", true, false, true},
        {"the backups folder leads out", ".zeltoworks/template-backups", true, true, false},
        {"the settings folder stays inside", ".zeltoworks", false, false, false},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        // A new place for each layout, since a link left by an earlier one would change the
        // result.
        QTemporaryDir place;
        const QString root = place.filePath("repo");
        const QString outside = place.filePath("outside");
        QDir().mkpath(root + "/inside");
        QDir().mkpath(outside);
        // Makes the parent of the link as a real folder, so that the last part of the path alone
        // is a link.
        QDir().mkpath(QFileInfo(root + '/' + l.link).path());
        ASSERT_TRUE(QFile::link(l.leadsOut ? outside : root + "/inside", root + '/' + l.link));

        const TemplateCustomizationViewModel::Backup backup =
            TemplateCustomizationViewModel::writeBackup(root, QDateTime::currentDateTimeUtc(), "record", nullptr);
        // Returns the error text, so an empty string means the templates were written. The backup
        // call reports the same way through its error member.
        const QString written =
            TemplateCustomizationViewModel::writeTemplates(root, {{"bug-fix", "custom\n"}}, nullptr);
        EXPECT_EQ(!backup.error.isEmpty(), l.backupRefused) << qPrintable(backup.error);
        EXPECT_EQ(!written.isEmpty(), l.templatesRefused) << qPrintable(written);
        // Hidden entries are listed too, so a folder starting with a dot would be noticed as well.
        EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (!l.leadsOut) {
            // The path goes through the link: .zeltoworks stands for "inside", so the templates
            // folder is made there.
            EXPECT_EQ(bytesOf(root + "/inside/templates/bug-fix.md"), "custom\n");
        }
    }
}
