/*
 * Checks how a change summary is split into sections and how a section knows its selected file.
 * FileChangeSection::of() makes one section per kind that has files and gives each the row of its
 * heading in the flat list. The untracked actions hang on the section's exact title. The last test
 * goes through the list model, which holds the sections and moves the selection between them.
 */
#include "ViewModels/Tree/FileChangeListModel.h"
#include "ViewModels/Tree/FileChangeSection.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using FileChangeSummaryPresenter::Kind;

TEST(FileChangeSection, OneSectionPerKindWithFilesLaidOutOneAfterAnother)
{
    FileChangeSummary summary;
    summary.modifiedFiles = {"/r/m.c", "/r/src/n.c"};
    summary.newFiles = {"/r/new.c"};
    summary.deletedFiles = {"/r/gone.c"};
    const QList<FileChangeSection> sections = FileChangeSection::of(summary);
    ASSERT_EQ(sections.size(), 3); // no untracked files, no untracked section

    // Each heading row is the previous one plus one for the heading plus its files: Modified at 0
    // with two files puts New at 0 + 1 + 2 = 3, and New with one file puts Deleted at 3 + 1 + 1 =
    // 5.
    const struct {
        const char *title, *icon;
        NamedColor color;
        int headingRow;
        QStringList files;
    } expected[] = {
        {"Modified Files", "pencil.circle.fill", NamedColor::orange, 0, summary.modifiedFiles},
        {"New Files", "plus.circle.fill", NamedColor::green, 3, summary.newFiles},
        {"Deleted Files", "minus.circle.fill", NamedColor::red, 5, summary.deletedFiles},
    };
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const FileChangeSection &s = sections.at(i);
        EXPECT_EQ(s.title(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(s.icon(), QString::fromUtf8(expected[i].icon));
        EXPECT_EQ(s.color(), expected[i].color);
        EXPECT_EQ(s.headingRow, expected[i].headingRow);
        EXPECT_EQ(s.files(), expected[i].files);
        // Sections built straight from a summary start without a selection; the model sets it
        // later.
        EXPECT_TRUE(s.selectedFile.isEmpty());
        EXPECT_FALSE(s.offersUntrackedActions()) << s.title().toStdString();
    }
    EXPECT_TRUE(FileChangeSection::of({}).isEmpty());
}

TEST(FileChangeSection, OnlyTheTitleUntrackedFilesExactlyOffersTheUntrackedActions)
{
    FileChangeSummary summary;
    summary.untrackedFiles = {"/r/u.txt"};
    FileChangeSection section = FileChangeSection::of(summary).first();
    EXPECT_TRUE(section.offersUntrackedActions());
    for (const char *title : {"untracked files", "Untracked Files ", " Untracked Files", "Untracked  Files", "Untracked"}) {
        // Only the title is changed while the rest of the kind stays untracked, so the answer must
        // come from the title. Case, outer spaces and a doubled inner space all count as
        // differences.
        section.kind.title = QString::fromUtf8(title);
        EXPECT_FALSE(section.offersUntrackedActions()) << title;
    }
}

TEST(FileChangeSection, TheListedSectionsKnowTheirSelectedRow)
{
    FileChangeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FileChangeSummary summary;
    summary.modifiedFiles = {"/r/m.c"};
    summary.untrackedFiles = {"/r/u.txt"};
    summary.deletedFiles = {"/r/gone.c"};
    model.setSummary(summary);
    // The checks below address sections by position: 0 modified, 1 untracked, 2 deleted. This must
    // stop the test if one is absent, as at() may not be called out of range.
    ASSERT_EQ(model.sections().size(), 3);

    // A deleted file's row selects like any other.
    model.highlight(model.indexOf(Kind::deleted, "/r/gone.c"));
    EXPECT_EQ(model.sections().at(2).selectedFile, "/r/gone.c");
    EXPECT_TRUE(model.sections().at(0).selectedFile.isEmpty());
    // The untracked section's rows carry the actions, the others none.
    EXPECT_TRUE(model.indexOf(Kind::untracked, "/r/u.txt").data(FileChangeListModel::OffersUntrackedActionsRole).toBool());
    EXPECT_FALSE(model.indexOf(Kind::deleted, "/r/gone.c").data(FileChangeListModel::OffersUntrackedActionsRole).toBool());

    // Selecting in one section has to clear the selected file in the other, since each section
    // stores its own.
    model.highlight(model.indexOf(Kind::modified, "/r/m.c"));
    EXPECT_EQ(model.sections().at(0).selectedFile, "/r/m.c");
    EXPECT_TRUE(model.sections().at(2).selectedFile.isEmpty()) << "the panel keeps one highlight";
    model.closeSections();
    for (const FileChangeSection &section : model.sections())
        EXPECT_TRUE(section.selectedFile.isEmpty()) << section.title().toStdString();
}
