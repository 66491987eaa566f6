#include "ViewModels/Tree/BreadcrumbBuilder.h"

#include <gtest/gtest.h>

namespace {
QStringList describe(const QList<BreadcrumbItem> &crumbs)
{
    QStringList out;
    for (const auto &c : crumbs)
        out << QStringLiteral("%1|%2|%3%4").arg(c.name, c.url, c.isDirectory ? "d" : "f", c.isRoot ? "r" : "");
    return out;
}
} // namespace

TEST(BreadcrumbBuilder, CrumbsFromRepositoryToFile)
{
    const struct {
        QString file, repo;
        QStringList expected;
    } cases[] = {
        {"", "/work/demo", {}},
        {"/work/demo/src/app/main.c", "/work/demo",
         {"demo|/work/demo|dr", "src|/work/demo/src|d", "app|/work/demo/src/app|d", "main.c|/work/demo/src/app/main.c|f"}},
        {"/work/demo/README.md", "/work/demo", {"demo|/work/demo|dr", "README.md|/work/demo/README.md|f"}},
        // Only the leading repository path is cut, not a later repetition of it.
        {"/w/a/x/w/a/y.txt", "/w/a",
         {"a|/w/a|dr", "x|/w/a/x|d", "w|/w/a/x/w|d", "a|/w/a/x/w/a|d", "y.txt|/w/a/x/w/a/y.txt|f"}},
        // A sibling folder sharing the prefix is not inside the repository.
        {"/w/ab/c.txt", "/w/a", {"a|/w/a|dr", "|/w/a/|d", "w|/w/a//w|d", "ab|/w/a//w/ab|d", "c.txt|/w/a//w/ab/c.txt|f"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(buildBreadcrumbs(c.file, c.repo)), c.expected) << c.file.toStdString();
}
