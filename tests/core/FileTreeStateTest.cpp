/*
 * Exercises the set of expanded folders and its copy in the preferences. Construction loads the
 * stored list, toggling or setting a path changes the set, and toggles are checked by reading the
 * preferences back instead of asking the state. A stored value that isn't wholly strings counts as
 * empty, and stays stored until a change overwrites it.
 */
#include <ViewModels/Tree/FileTreeState.h>
#include <Services/Preferences.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The order of the members matters: the directory must exist before the preferences take a path in
// it, and it is removed after they are destroyed.
struct Prefs {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("prefs.json")};
};

// Comparing as a set leaves the order of the stored list unchecked.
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
        // New preferences for each case keep one case's value from reaching the next. An invalid
        // QVariant stands for a key that was never written.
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
    // The 5 spoils the whole list, so "/r/a" isn't loaded and is missing after the first toggle.
    p.prefs.setValue(FileTreeState::preferenceKey(), QVariantList{QStringLiteral("/r/a"), 5});
    FileTreeState state(p.prefs);
    state.toggleExpansion("/r/src");
    EXPECT_EQ(stored(p.prefs), QSet<QString>{"/r/src"}); // the malformed value is replaced
    state.toggleExpansion(FileTreeState::unversionedKey());
    EXPECT_EQ(stored(p.prefs), (QSet<QString>{"/r/src", "__unversioned__"}));
    // The first toggle removes the path and the second adds it back, while the unversioned key
    // survives both writes.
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
    // Connected after the first expansion, so that one isn't counted. The lambda runs during the
    // emit, so no event loop is needed.
    QObject::connect(&state, &FileTreeState::changed, [&] { ++changes; });
    // A view restoring its expansion reports "expanded" again for what is already open.
    state.setExpanded("/r/a", true);
    // Collapsing a path that was never expanded is no change either.
    state.setExpanded("/r/b", false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(state.isExpanded("/r/a"));
    state.setExpanded("/r/a", false);
    EXPECT_FALSE(state.isExpanded("/r/a"));
    EXPECT_EQ(changes, 1);
}
