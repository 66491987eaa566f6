/*
 * Checks what the help screens present: the tip sheet's buttons and badge, the version line, the
 * help pages with their search, and the shortcut list. Fixed expectations cover the presenters,
 * while the shortcut tests take MenuCommands::menus() as the reference and compare both the table
 * and the prose with it. Changing a menu key or rewording a help page can therefore fail a test
 * here although neither is defined in these tests.
 */
#include "Services/Preferences.h"
#include "Services/TipOfTheDayManager.h"
#include "ViewModels/Help/AboutPresenter.h"
#include "ViewModels/Help/HelpSections.h"
#include "ViewModels/Help/ShortcutTable.h"
#include "ViewModels/Help/TipSheetPresenter.h"
#include "ViewModels/MainWindow/MenuCommands.h"
#include "support/FakeClock.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps the order of the sections, so comparing two results checks their order as well as their
// content.
QStringList ids(const QList<HelpSection> &sections)
{
    QStringList out;
    for (const HelpSection &s : sections)
        out << s.id;
    return out;
}

TEST(TipSheetPresenter, ButtonsStopAtTheEndsAndTheBadgeFollowsTheCategory)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    prefs.setValue(QStringLiteral("showTipsOnStartup"), false);
    FakeClock clock;
    int draw = 0;
    // The picker ignores its argument and returns draw, which it holds by reference. Setting draw
    // before showRandomTip() therefore selects an exact tip.
    TipOfTheDayManager tips(prefs, clock, [&draw](int) { return draw; });

    // Taken before a tip has been shown, the state has none, yet it already carries the startup
    // preference stored above.
    const TipSheetPresenter::State none = TipSheetPresenter::present(tips);
    EXPECT_FALSE(none.hasTip);
    EXPECT_FALSE(none.showOnStartup);

    struct Case {
        int index;
        bool previous;
        bool next;
        const char *category;
        const char *symbol;
    };
    // The first row has no previous tip and the last has no next, so the table relies on index 13
    // being the final one of 14 tips. Adding a tip at the end means changing that row.
    const Case cases[] = {
        {0, false, true, "Getting Started", "star.fill"},
        {6, true, true, "Git Features", "arrow.triangle.branch"},
        {10, true, true, "Productivity", "bolt.fill"},
        {13, true, false, "Advanced", "gearshape.2"},
    };
    for (const Case &c : cases) {
        draw = c.index;
        tips.showRandomTip();
        const TipSheetPresenter::State s = TipSheetPresenter::present(tips);
        EXPECT_TRUE(s.hasTip);
        EXPECT_EQ(s.previousEnabled, c.previous) << c.index;
        EXPECT_EQ(s.nextEnabled, c.next) << c.index;
        EXPECT_EQ(s.categoryTitle, QString::fromUtf8(c.category));
        EXPECT_EQ(s.categorySymbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(s.title, tips.tips().at(c.index).title);
    }
}

TEST(AboutPresenter, VersionLineFallsBackPerPart)
{
    // Version and build fall back separately: a missing build becomes 1 while 2.0 is kept, and a
    // missing version becomes 1.1.0.
    EXPECT_EQ(AboutPresenter::versionLine(QStringLiteral("2.0"), QStringLiteral("57")), QStringLiteral("Version 2.0 (57)"));
    EXPECT_EQ(AboutPresenter::versionLine(QStringLiteral("2.0"), QString()), QStringLiteral("Version 2.0 (1)"));
    EXPECT_EQ(AboutPresenter::versionLine(QString(), QString()), QStringLiteral("Version 1.1.0 (1)"));
}

TEST(HelpSections, UnknownIdsShowTheOverviewAndEveryPageHasItsOwnHeading)
{
    for (const QString &id : {QString(), QStringLiteral("Overview"), QStringLiteral("keyboard"), QStringLiteral(" overview")})
        EXPECT_EQ(HelpSections::pageFor(id), QStringLiteral("overview")) << id.toStdString();
    // Each page carries its own large title; the list's title is only for the list.
    const QHash<QString, QString> headings{{QStringLiteral("overview"), QStringLiteral("# Welcome to ZeltoWorks")},
                                           {QStringLiteral("diff-viewing"), QStringLiteral("# Viewing Diffs")}};
    // A known id has to map to itself. Its heading is "# " plus the list title unless the table
    // above names another, as it does for diff-viewing.
    for (const HelpSection &section : HelpSections::all()) {
        EXPECT_EQ(HelpSections::pageFor(section.id), section.id);
        const QString text = HelpSections::markdown(section.id);
        EXPECT_TRUE(text.startsWith(headings.value(section.id, QStringLiteral("# ") + section.title)))
            << section.id.toStdString();
    }
    EXPECT_EQ(HelpSections::markdown(QStringLiteral("nonsense")), HelpSections::markdown(QStringLiteral("overview")));
}

TEST(HelpSections, SearchKeepsListOrderAndNeedsEveryWord)
{
    // A search of blanks holds no words, so it filters nothing out.
    EXPECT_EQ(ids(HelpSections::matching(QStringLiteral("  "))), ids(HelpSections::all()));
    EXPECT_EQ(ids(HelpSections::matching(QStringLiteral("KEYRING"))),
              (QStringList{QStringLiteral("ai-features"), QStringLiteral("troubleshooting")}));
    // "dictation" alone is also on the overview page, which never mentions a microphone.
    EXPECT_EQ(ids(HelpSections::matching(QStringLiteral("dictation microphone"))),
              (QStringList{QStringLiteral("voice-dictation"), QStringLiteral("troubleshooting")}));
    // "keyring" alone finds two pages; adding a word that is on neither leaves none, since a page
    // has to contain every word.
    EXPECT_TRUE(HelpSections::matching(QStringLiteral("keyring zebra")).isEmpty());
}

// The tips and the help pages name keys in words; each one must be a key the menus bind, so
// the texts cannot drift from the program (and no other platform's key symbols slip in).
// The Help window lists the keys from where they are bound: every menu key, the toolbar's and
// the menu bar's own, each once.
TEST(ShortcutTable, ListsEveryBoundKeyOnce)
{
    QStringList keys;
    for (const ShortcutTable::Row &row : ShortcutTable::rows()) {
        EXPECT_FALSE(row.action.isEmpty()) << row.keys.toStdString();
        // Checked before the key is added, so a second row with the same keys fails here.
        EXPECT_FALSE(keys.contains(row.keys)) << row.keys.toStdString();
        keys << row.keys;
    }
    for (const MenuCommands::Menu &menu : MenuCommands::menus()) {
        for (const MenuCommands::Item &item : menu.items) {
            if (!item.shortcut.isEmpty()) {
                // An item with several shortcuts has a single row, its keys joined by " or " with
                // the main one first. The comparison is on the whole text, so order and separator
                // must match the table's. Items without a main shortcut are skipped.
                QStringList named{item.shortcut.toString(QKeySequence::NativeText)};
                for (const QKeySequence &more : item.moreShortcuts)
                    named << more.toString(QKeySequence::NativeText);
                EXPECT_TRUE(keys.contains(named.join(" or "))) << item.text.toStdString();
            }
        }
    }
    // Each of these must be a row of its own, since contains() on the list compares whole entries.
    const QString native[] = {QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText),
                              QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText),
                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M).toString(QKeySequence::NativeText),
                              QKeySequence(Qt::Key_F10).toString(QKeySequence::NativeText)};
    for (const QString &key : native)
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    // The Alt keys are looked for inside the joined text because they may share a row with another
    // key. The bar between rows keeps neighbouring entries apart.
    const QString joined = keys.join(QLatin1Char('|'));
    EXPECT_TRUE(joined.contains(QKeySequence(Qt::ALT | Qt::Key_Up).toString(QKeySequence::NativeText)));
    EXPECT_TRUE(joined.contains(QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)));
}

TEST(HelpTexts, EveryShortcutNamedIsOneTheMenusBind)
{
    // Only an item's main shortcut goes in, so the texts have to name that one and not an
    // alternative from moreShortcuts.
    QSet<QKeySequence> bound;
    for (const MenuCommands::Menu &menu : MenuCommands::menus())
        for (const MenuCommands::Item &item : menu.items)
            if (!item.shortcut.isEmpty())
                bound.insert(item.shortcut);

    QStringList texts;
    for (const Tip &tip : TipOfTheDayManager::builtInTips())
        texts << tip.description;
    for (const HelpSection &section : HelpSections::all())
        texts << HelpSections::markdown(section.id);

    // Matches Ctrl, any Shift or Alt, then one key. A single capital or digit counts only if no
    // small letter follows: in Ctrl+Enter the E is passed over and the last branch takes the whole
    // word, where otherwise Ctrl+E would be read.
    static const QRegularExpression key(QStringLiteral("Ctrl(?:\\+(?:Shift|Alt))*\\+(?:[A-Z0-9](?![a-z])|[,?]|[A-Z][a-z]+)"));
    int named = 0;
    for (const QString &text : texts) {
        for (const QChar mac : {QChar(0x2318), QChar(0x2325), QChar(0x21E7)})
            EXPECT_FALSE(text.contains(mac)) << text.toStdString();
        // No session is ever recorded: nothing may promise to revert one.
        EXPECT_FALSE(text.contains(QStringLiteral("entire sessions")) || text.contains(QStringLiteral("entire Claude sessions")))
            << text.toStdString();
        // The blank after "Mac" keeps words such as "Machine" from matching.
        EXPECT_FALSE(text.contains(QStringLiteral("Finder")) || text.contains(QStringLiteral("macOS"))
                     || text.contains(QStringLiteral("Mac ")) || text.contains(QStringLiteral("Keychain")))
            << text.toStdString();
        for (auto it = key.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured();
            ++named;
            // Ctrl+Z is named only to say it stays Undo.
            if (name == QStringLiteral("Ctrl+Z"))
                continue;
            // The texts spell keys in Qt's portable form, which reads the same in every language,
            // so they are parsed that way and compared as sequences rather than as strings.
            EXPECT_TRUE(bound.contains(QKeySequence::fromString(name, QKeySequence::PortableText))) << name.toStdString();
        }
    }
    // Guards the pattern itself: if it stopped matching, the loop would check nothing and still
    // pass. At least 11 keys must have been found, mentions of Ctrl+Z included.
    EXPECT_GT(named, 10);
}

} // namespace
