#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class Preferences;

/// The repository menu of the toolbar, decided without widgets.
namespace RepositoryMenuModel {

/// What the menu needs to know about the window's repository.
struct State {
    bool isOpen = false;
    QString repositoryName;
    QString currentBranch;
    QStringList availableBranches;  ///< local branches to switch to
    std::optional<QString> repositoryURL;
    QStringList recentRepositories;
    QStringList remoteBranches;     ///< "origin/topic": choosing one creates a local branch tracking it

    bool operator==(const State &) const = default;
};

enum class Action { none, openOnGitHub, switchBranch, trackRemoteBranch, createBranch, openRecent, openRepository,
                    createRepository, closeRepository };

struct Entry {
    enum class Kind { item, separator, header } kind = Kind::item;
    QString title;
    QString symbol;        ///< leading symbol for label entries
    bool checked = false;  ///< trailing checkmark (current branch)
    bool accent = false;   ///< drawn in the accent colour, not actionable
    QString shortcut;      ///< portable key sequence text, e.g. "Ctrl+O"
    Action action = Action::none;
    QString argument;      ///< branch name, remote branch, recent folder path or URL
    /// A name from the repository: its whole visible form, for the tool tip and the reader
    /// (`title` is the same, cut to fit: VisibleText::name). Empty for the menu's own texts.
    QString whole;
};

/// The label: the repository name and "(branch)" when open, "No Repository" otherwise. Both
/// names as VisibleText::name shows them (cut to fit); labelWhole() has them whole.
QString labelTitle(const State &state);
QString labelBranchText(const State &state); ///< "(main)" or empty
/// The whole label in its visible form, for the tool tip and the reader.
QString labelWhole(const State &state);

/// The entries from top to bottom; absent entries are left out, none is disabled.
QList<Entry> entries(const State &state);

/// The web page to open for `repositoryURL`: only http(s), without user name or password.
std::optional<QUrl> webURL(const std::optional<QString> &repositoryURL);

inline QString recentKey() { return QStringLiteral("recentRepositories"); }
/// The first 5 paths of "recentRepositories"; nullopt when absent or not an array of strings.
std::optional<QStringList> loadRecent(const Preferences &prefs);
/// Puts `folder` first in "recentRepositories" (no duplicates, at most 10 kept).
void recordRecent(Preferences &prefs, const QString &folder);

} // namespace RepositoryMenuModel
