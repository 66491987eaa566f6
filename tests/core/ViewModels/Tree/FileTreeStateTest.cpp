#include <ViewModels/Tree/FileTreeState.h>
#include <Services/Preferences.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Prefs {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
};

QSet<QString> stored(Preferences &prefs)
{
    const QStringList list = prefs.stringList(FileTreeState::preferenceKey());
    return {list.begin(), list.end()};
}

} // namespace

TEST(FileTreeState, LoadsOnlyAnArrayOfStrings)
{
    const struct {
        const char *name;
        QVariant value;
        QSet<QString> expected;
    } cases[] = {
        {"absent", QVariant(), {}},
        {"string", QVariant(QStringLiteral("/a")), {}},
        {"number", QVariant(3), {}},
        {"mixed array", QVariant(QVariantList{QStringLiteral("/a"), 7}), {}},
        {"strings with duplicates", QVariant(QVariantList{QStringLiteral("/a"), QStringLiteral("/a"), QStringLiteral("__unversioned__")}),
         {QStringLiteral("/a"), QStringLiteral("__unversioned__")}},
    };
    for (const auto &c : cases) {
        Prefs p;
        if (c.value.isValid())
            p.prefs.setValue(FileTreeState::preferenceKey(), c.value);
        FileTreeState state(p.prefs);
        EXPECT_EQ(state.expandedPaths(), c.expected) << c.name;
        // Loading never writes.
        EXPECT_EQ(p.prefs.value(FileTreeState::preferenceKey()), c.value) << c.name;
    }
}

TEST(FileTreeState, ToggleFlipsAndStoresTheWholeSet)
{
    Prefs p;
    p.prefs.setValue(FileTreeState::preferenceKey(), QVariantList{QStringLiteral("/r/a"), 5});
    FileTreeState state(p.prefs);
    state.toggleExpansion("/r/src");
    EXPECT_EQ(stored(p.prefs), QSet<QString>{"/r/src"}); // the malformed value is replaced
    state.toggleExpansion(FileTreeState::unversionedKey());
    EXPECT_EQ(stored(p.prefs), (QSet<QString>{"/r/src", "__unversioned__"}));
    state.toggleExpansion("/r/src");
    state.toggleExpansion("/r/src");
    EXPECT_EQ(stored(p.prefs), (QSet<QString>{"/r/src", "__unversioned__"}));
}

TEST(FileTreeState, SetSemanticsNeverFlipAFolderThatIsAlreadyInThatState)
{
    Prefs p;
    FileTreeState state(p.prefs);
    state.setExpanded("/r/a", true);
    int changes = 0;
    QObject::connect(&state, &FileTreeState::changed, [&] { ++changes; });
    // A view restoring its expansion reports "expanded" again for what is already open.
    state.setExpanded("/r/a", true);
    state.setExpanded("/r/b", false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(state.isExpanded("/r/a"));
    state.setExpanded("/r/a", false);
    EXPECT_FALSE(state.isExpanded("/r/a"));
    EXPECT_EQ(changes, 1);
}

TEST(FileTreeState, CollapseAllAndExpandAllKeepTheStoredListInStep)
{
    Prefs p;
    // Written by someone else after this state read the list (the specs folder's expansion):
    // like a toggle, collapsing all replaces it with this state's set.
    FileTreeState state(p.prefs);
    p.prefs.setValue(FileTreeState::preferenceKey(), QStringList{"/r/specs"});
    int changes = 0;
    QObject::connect(&state, &FileTreeState::changed, [&] { ++changes; });
    state.collapseAll();
    EXPECT_TRUE(state.expandedPaths().isEmpty());
    EXPECT_TRUE(stored(p.prefs).isEmpty());
    EXPECT_EQ(changes, 1);

    FileItem deep{"/r/src/lib", true, false, std::nullopt, HiddenFromStatus::no, QList<FileItem>{}};
    FileItem file{"/r/src/main.c", false, false, std::nullopt, HiddenFromStatus::no, std::nullopt};
    FileItem src{"/r/src", true, false, std::nullopt, HiddenFromStatus::no, QList<FileItem>{deep, file}};
    FileItem docs{"/r/docs", true, false, std::nullopt, HiddenFromStatus::no, QList<FileItem>{}};
    FileItem readme{"/r/readme.md", false, false, std::nullopt, HiddenFromStatus::no, std::nullopt};
    state.toggleExpansion(FileTreeState::unversionedKey());
    state.expandAll({src, docs, readme});
    const QSet<QString> all{"/r/src", "/r/src/lib", "/r/docs", "__unversioned__"};
    EXPECT_EQ(state.expandedPaths(), all) << "every folder at any depth, files never, open keys stay";
    EXPECT_EQ(stored(p.prefs), all);
    EXPECT_TRUE(state.isExpanded("/r/src/lib"));

    state.collapseAll();
    EXPECT_FALSE(state.isExpanded(FileTreeState::unversionedKey()));
    EXPECT_TRUE(stored(p.prefs).isEmpty());
}
