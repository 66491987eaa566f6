#include <Services/Preferences.h>
#include "ViewModels/Tree/RepositoryMenuModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace RepositoryMenuModel;

namespace {
QStringList titles(const QList<Entry> &entries)
{
    QStringList out;
    for (const Entry &e : entries) {
        if (e.kind == Entry::Kind::separator)
            out << "---";
        else
            out << (e.kind == Entry::Kind::header ? "#" : "") + e.title + (e.checked ? " ✓" : "");
    }
    return out;
}
} // namespace

TEST(RepositoryMenuModel, EntriesPerState)
{
    State closed;
    EXPECT_EQ(labelTitle(closed), "No Repository");
    EXPECT_EQ(titles(entries(closed)), (QStringList{"Open Repository...", "Create Repository..."}));

    State open{true, "demo", "main", {"main", "feature"}, QString("https://github.com/o/demo"), {"/w/old"}, {"origin/topic"}};
    EXPECT_EQ(labelTitle(open), "demo");
    EXPECT_EQ(labelBranchText(open), "(main)");
    EXPECT_EQ(titles(entries(open)),
              (QStringList{"demo", "Open on GitHub", "---", "#Branches", "main ✓", "feature",
                           "#Remote Branches (creates a local branch)", "origin/topic", "---", "Create New Branch...", "---", "#Recent",
                           "old", "---", "Open Repository...", "Create Repository...", "Close Repository"}));
    // Local names switch; a remote branch only ever becomes a local branch tracking it.
    for (const Entry &entry : entries(open)) {
        if (entry.title == "feature") {
            EXPECT_EQ(entry.action, RepositoryMenuModel::Action::switchBranch);
        }
        if (entry.title == "origin/topic") {
            EXPECT_EQ(entry.action, RepositoryMenuModel::Action::trackRemoteBranch);
            EXPECT_EQ(entry.argument, "origin/topic");
        }
    }

    State detached = open;
    detached.currentBranch.clear();
    detached.repositoryURL.reset();
    detached.recentRepositories.clear();
    EXPECT_EQ(labelBranchText(detached), "");
    const QStringList t = titles(entries(detached));
    EXPECT_FALSE(t.contains("Open on GitHub"));
    EXPECT_FALSE(t.filter("✓").size());
}

TEST(RepositoryMenuModel, RecentEntriesOfOneNameShowTheirFolders)
{
    State closed;
    closed.recentRepositories = {"/home/u/work/app", "/home/u/old/app", "/srv/tool"};
    const QList<Entry> list = entries(closed);
    QStringList recent;
    for (const Entry &entry : list)
        if (entry.action == RepositoryMenuModel::Action::openRecent)
            recent << entry.title + " -> " + entry.argument;
    EXPECT_EQ(recent, (QStringList{"app \u2014 /home/u/work -> /home/u/work/app",
                                   "app \u2014 /home/u/old -> /home/u/old/app", "tool -> /srv/tool"}));
}

TEST(RepositoryMenuModel, OnlyPlainWebAddressesAreOpened)
{
    const struct {
        std::optional<QString> in;
        std::optional<QString> out;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString("https://github.com/o/r"), QString("https://github.com/o/r")},
        {QString("http://host/x"), QString("http://host/x")},
        {QString("https://user:tok@github.com/o/r"), QString("https://github.com/o/r")},
        {QString("file:///etc/passwd"), std::nullopt},
        {QString("git@example.com:o/r"), std::nullopt},
        {QString("/local/path"), std::nullopt},
        {QString("javascript:alert(1)"), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto url = webURL(c.in);
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.out) << c.in.value_or("<none>").toStdString();
    }
}

TEST(RepositoryMenuModel, RecentListLoadAndRecord)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("p.json"));
    EXPECT_EQ(loadRecent(prefs), std::nullopt);
    prefs.setValue(recentKey(), QVariantList{"/a", 3});
    EXPECT_EQ(loadRecent(prefs), std::nullopt);
    prefs.setValue(recentKey(), QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7"});
    EXPECT_EQ(loadRecent(prefs), (QStringList{"/1", "/2", "/3", "/4", "/5"}));

    recordRecent(prefs, "/4");
    EXPECT_EQ(prefs.stringList(recentKey()), (QStringList{"/4", "/1", "/2", "/3", "/5", "/6", "/7"}));
    for (int i = 0; i < 12; ++i)
        recordRecent(prefs, QString("/n%1").arg(i));
    const QStringList all = prefs.stringList(recentKey());
    EXPECT_EQ(all.size(), 10);
    EXPECT_EQ(all.first(), "/n11");
}
