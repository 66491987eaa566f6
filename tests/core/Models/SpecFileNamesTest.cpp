/*
 * Checks the naming scheme that ties numbered spec files to their plans. Entries of a folder give
 * the next free number, a title is reduced to a slug, and number and slug together form the spec
 * and plan names. The last test goes the other way, recognising a spec by its name and deriving
 * where its plan may lie.
 */
#include <Models/SpecFileNames.h>

#include <gtest/gtest.h>

#include <limits>

TEST(SpecFileNames, NextNumberIsOneMoreThanTheLargestLeadingNumberOfAMarkdownEntry)
{
    const QString max = QString::number(std::numeric_limits<qint64>::max());
    struct Case {
        const char *name;
        QStringList entries;
        std::optional<qint64> next;
    };
    // The result is the largest leading number plus one, so 1 and 5 give 6 and the gap isn't
    // filled. Empty pieces between dashes are skipped: "-3-x.md" counts as 3 and "--9--.md" as 9,
    // giving 10. A number too big for 64 bits is ignored, so 4 beside it gives 5, but the largest
    // one that fits leaves no successor and gives nullopt.
    const QList<Case> cases = {
        {"empty folder", {}, 1},
        {"no leading number", {"README.md", "notes-1.md", "a2-x.md"}, 1},
        {"gaps stay", {"1-user-spec-a.md", "5-claude-plan-b.md"}, 6},
        {"plans and reports count", {"2-user-spec-a.md", "7-claude-plan-a.md", "3-bug-report-10-00-00.md"}, 8},
        {"leading zeros and plus", {"007-x.md", "+4-y.md"}, 8},
        {"empty pieces dropped", {"-3-x.md", "--9--.md"}, 10},
        {"number alone", {"12.md"}, 13},
        {"not whole digits", {"12.5-x.md", "1e3-x.md", "++2-x.md", "٣-x.md"}, 1},
        {"extension exact", {"5-x.MD", "5-x.txt", "5-x.md.bak", "5-x"}, 1},
        {"beyond 64 bits counts as nothing", {"9223372036854775808-x.md", "4-y.md"}, 5},
        {"largest 64-bit number leaves none", {max + "-x.md"}, std::nullopt},
        {"one below the largest", {QString::number(std::numeric_limits<qint64>::max() - 1) + "-x.md"},
         std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpecFileNames::nextNumber(c.entries), c.next) << c.name;
}

TEST(SpecFileNames, SlugKeepsOnlyLowerCaseLettersDigitsAndDashes)
{
    // Each character is handled by itself: a space becomes a dash, other characters outside ASCII
    // letters, digits and dashes vanish, and nothing is trimmed or merged. So "  Add  API  " keeps
    // all its dashes, while a tab or line feed joins its neighbours.
    const std::pair<QString, QString> cases[] = {
        {"Add Login Page!", "add-login-page"},
        {"  Add  API  ", "--add--api--"},
        {"Café Menu", "caf-menu"},
        {"Beta_2.0 Release", "beta20-release"},
        {"pre-existing-dashes", "pre-existing-dashes"},
        {"Tab\tand\nnewline", "tabandnewline"},
        {"日本語", ""},
        {"!!!", ""},
        {"", ""},
    };
    for (const auto &[name, slug] : cases)
        EXPECT_EQ(SpecFileNames::slug(name), slug) << name.toStdString();
    // An empty slug is accepted and leaves the dash before the extension.
    EXPECT_EQ(SpecFileNames::specName(4, ""), "4-user-spec-.md");
    EXPECT_EQ(SpecFileNames::planName(4, "x"), "4-claude-plan-x.md");
}

TEST(SpecFileNames, SpecNamesAndWhereTheirPlansAre)
{
    // The leading number may be missing, but another prefix such as "x-" is not allowed, and the
    // extension must be lower case.
    const std::pair<QString, bool> names[] = {
        {"3-user-spec-login.md", true}, {"user-spec-login.md", true},   {"3-claude-plan-login.md", false},
        {"x-user-spec-login.md", false}, {"3-user-spec-login.MD", false}, {"3-user-spec-login.txt", false},
    };
    for (const auto &[name, isSpec] : names)
        EXPECT_EQ(SpecFileNames::isSpecName(name), isSpec) << name.toStdString();

    // The order matters to a caller that takes the first match: the folder of the spec comes
    // before its ".plans" subfolder.
    EXPECT_EQ(SpecFileNames::planCandidates("/r/specs/3-user-spec-login.md"),
              (QStringList{"/r/specs/3-claude-plan-login.md", "/r/specs/.plans/3-claude-plan-login.md"}));
    // Only the "user-spec" after the number changes; the same words in the slug stay.
    EXPECT_EQ(SpecFileNames::planCandidates("/r/specs/user-spec-user-spec-x.md").first(),
              "/r/specs/claude-plan-user-spec-x.md");
}
