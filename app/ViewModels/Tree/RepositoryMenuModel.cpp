/*
 * Turns a repository State into the texts of the menu's label and a flat list of its entries, and
 * keeps the recent folders in the preferences. entries() builds the list anew from the state
 * alone; where an entry's action needs a value, the raw one travels beside the displayed text.
 * loadRecent() and recordRecent() read the stored list through the same helper.
 */
#include "RepositoryMenuModel.h"

#include "Services/Preferences.h"

#include <Platform/VisibleText.h>

namespace RepositoryMenuModel {

QString labelTitle(const State &state)
{
    return state.isOpen ? VisibleText::name(state.repositoryName).shown : QStringLiteral("No Repository");
}

QString labelBranchText(const State &state)
{
    // An open repository can come without a branch name; the empty text then leaves out the
    // brackets too.
    if (!state.isOpen || state.currentBranch.isEmpty())
        return {};
    return QLatin1Char('(') + VisibleText::name(state.currentBranch).shown + QLatin1Char(')');
}

QString labelWhole(const State &state)
{
    if (!state.isOpen)
        return labelTitle(state);
    // Takes the whole form of both names, where the two label functions above take the shown one:
    // "app" on "main" gives "app (main)".
    const QString title = VisibleText::name(state.repositoryName).whole;
    if (state.currentBranch.isEmpty())
        return title;
    return title + QStringLiteral(" (") + VisibleText::name(state.currentBranch).whole + QLatin1Char(')');
}

namespace {

// An entry naming something the repository holds: shown as names are, whole for the reader.
Entry nameEntry(const QString &name, const QString &symbol, bool checked, Action action)
{
    // The raw name goes along as the entry's value, because the displayed form may differ from the
    // name the branch actions need.
    const VisibleText::Name shown = VisibleText::name(name);
    return Entry{Entry::Kind::item, shown.shown, symbol, checked, false, {}, action, name, shown.whole};
}

} // namespace

std::optional<QUrl> webURL(const std::optional<QString> &repositoryURL)
{
    if (!repositoryURL)
        return std::nullopt;
    QUrl url(*repositoryURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An ssh remote or a plain local path ends here, and entries() then leaves out the web entry.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // A remote can have a user name and password written into it; clearing them keeps them out of
    // the entry's value.
    url.setUserInfo(QString());
    return url;
}

QList<Entry> entries(const State &state)
{
    using K = Entry::Kind;
    QList<Entry> out;
    const Entry separator{K::separator};
    if (state.isOpen) {
        out << nameEntry(state.repositoryName, QStringLiteral("checkmark"), false, Action::none);
        out.last().accent = true;
        if (const auto url = webURL(state.repositoryURL))
            out << Entry{K::item, QStringLiteral("Open on GitHub"), QStringLiteral("arrow.up.right.square"), false, false,
                         {}, Action::openOnGitHub, url->toString()};
        out << separator;
        out << Entry{K::header, QStringLiteral("Branches")};
        // Compared by exact raw name, so nothing is checked when currentBranch matches no listed
        // branch.
        for (const QString &branch : state.availableBranches)
            out << nameEntry(branch, {}, branch == state.currentBranch, Action::switchBranch);
        // A remote branch is never checked out as such (that would detach HEAD): it becomes a
        // local branch that tracks it.
        if (!state.remoteBranches.isEmpty()) {
            out << Entry{K::header, QStringLiteral("Remote Branches (creates a local branch)")};
            for (const QString &remote : state.remoteBranches)
                out << nameEntry(remote, QStringLiteral("arrow.triangle.branch"), false, Action::trackRemoteBranch);
        }
        out << separator;
        out << Entry{K::item, QStringLiteral("Create New Branch..."), QStringLiteral("plus.circle"), false, false, {},
                     Action::createBranch};
        out << separator;
    }
    if (!state.recentRepositories.isEmpty()) {
        out << Entry{K::header, QStringLiteral("Recent")};
        // Skipping empty sections copes with a trailing slash: "/home/a/app/" gives "app".
        const auto nameOf = [](const QString &path) {
            return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        };
        // The names are gathered before any title is made, so the first of two equal names is
        // lengthened as well as the second.
        QStringList names;
        for (const QString &path : state.recentRepositories)
            names << nameOf(path);
        for (const QString &path : state.recentRepositories) {
            // Two clones of one project share a name: their folders tell them apart.
            QString title = nameOf(path);
            // "/home/a/app" and "/home/b/app" become "app — /home/a" and "app — /home/b". Sections
            // 0 to -2 are the path without its last part, and the leading-separator flag keeps the
            // first slash.
            if (names.count(title) > 1)
                title += QStringLiteral(" \u2014 ") + path.section(QLatin1Char('/'), 0, -2, QString::SectionSkipEmpty
                                                                                  | QString::SectionIncludeLeadingSep);
            out << Entry{K::item, title, QStringLiteral("clock.arrow.circlepath"), false, false, {}, Action::openRecent,
                         path};
        }
        // Closing the block with a separator is fine because the open and create entries follow in
        // every state, so the menu does not end with one.
        out << separator;
    }
    out << Entry{K::item, QStringLiteral("Open Repository..."), QStringLiteral("folder"), false, false,
                 QStringLiteral("Ctrl+O"), Action::openRepository};
    out << Entry{K::item, QStringLiteral("Create Repository..."), QStringLiteral("plus.square"), false, false,
                 QStringLiteral("Ctrl+Shift+N"), Action::createRepository};
    if (state.isOpen)
        out << Entry{K::item, QStringLiteral("Close Repository"), QStringLiteral("xmark.circle"), false, false,
                     QStringLiteral("Ctrl+Shift+W"), Action::closeRepository};
    return out;
}

namespace {
// Every stored path, or nullopt when the value is absent or not an array of strings.
std::optional<QStringList> storedPaths(const Preferences &prefs)
{
    const QVariant stored = prefs.value(recentKey());
    QStringList paths;
    if (stored.typeId() == QMetaType::QStringList) {
        paths = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QVariantList) {
        // A list of variants is accepted too, but one element that is not a string rejects the
        // whole value.
        for (const QVariant &v : stored.toList()) {
            if (v.typeId() != QMetaType::QString)
                return std::nullopt;
            paths << v.toString();
        }
    } else {
        return std::nullopt;
    }
    return paths;
}
} // namespace

std::optional<QStringList> loadRecent(const Preferences &prefs)
{
    const auto paths = storedPaths(prefs);
    if (!paths)
        return std::nullopt;
    // Returns at most five, though recordRecent() stores up to ten. A stored empty list gives an
    // empty list, not nullopt.
    return paths->mid(0, 5);
}

void recordRecent(Preferences &prefs, const QString &folder)
{
    // Starts from the full stored list; going through loadRecent() would cut it to five at each
    // write. An unusable value counts as empty and is overwritten.
    QStringList paths = storedPaths(prefs).value_or(QStringList());
    // Removing before prepending moves a known folder to the front without a duplicate: recording
    // b in a, b, c stores b, a, c. With ten stored, a new folder pushes out the last one.
    paths.removeAll(folder);
    paths.prepend(folder);
    prefs.setValue(recentKey(), paths.mid(0, 10));
}

} // namespace RepositoryMenuModel
