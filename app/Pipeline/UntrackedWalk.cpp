// What git's status would list as untracked, taken from the tree's own walk: the walk already
// lists every folder of the working tree, so git's walk for untracked files (a quarter of a
// status in a big tree) would be the same work done twice. Only the ignore rules are git's: it
// is asked about just the names the index does not hold.
#include "FileTreeBuilder.h"
#include "FileTreeListing.h"

#include <Git/IndexEntries.h>
#include <Platform/FileName.h>

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using FileTreeListing::Node;

namespace {

enum class EntryKind { file, folder, none };

// One entry of a folder as git's walk meets it: files and links are files, anything else that
// is no folder git passes over. A folder is read from the tree's listing when the walk listed
// it, and from the disk when it did not (a hidden one).
struct Entry {
    QByteArray name;
    EntryKind kind = EntryKind::file;
    const Node *node = nullptr;
};

struct Folder {
    std::vector<Entry> entries;
    bool hasGitEntry = false;
};

// The path git's walk gives a folder's entries: a folder's own name with a "/" after it, so
// sorting by it sorts them as the index sorts its paths, byte by byte.
std::string keyOf(const Entry &entry)
{
    std::string key(entry.name.constData(), size_t(entry.name.size()));
    if (entry.kind == EntryKind::folder)
        key.push_back('/');
    return key;
}

std::optional<Folder> entriesOfNode(const Node &node)
{
    if (node.unreadable)
        return std::nullopt;
    Folder folder;
    folder.hasGitEntry = node.hasGitEntry;
    folder.entries.reserve(size_t(node.items.size()) + node.hidden.size());
    size_t below = 0;
    for (const FileItem &item : node.items) {
        Entry entry{FileName::encode(item.name()), EntryKind::file, nullptr};
        if (item.isDirectory) {
            entry.kind = EntryKind::folder;
            entry.node = below < node.below.size() ? node.below[below] : nullptr;
            ++below;
        } else if (!node.special.isEmpty() && node.special.contains(item.name())) {
            entry.kind = EntryKind::none;
        }
        folder.entries.push_back(std::move(entry));
    }
    for (const Node::Unlisted &hidden : node.hidden)
        folder.entries.push_back({hidden.name,
                                  hidden.isDir ? EntryKind::folder : hidden.special ? EntryKind::none : EntryKind::file,
                                  nullptr});
    return folder;
}

// A folder the walk did not list: read here, as the walk would have, never following a link.
std::optional<Folder> entriesOnDisk(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return std::nullopt;
    const int fd = ::dirfd(dir);
    Folder folder;
    while (dirent *ent = ::readdir(dir)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0)
            continue;
        if (std::strcmp(ent->d_name, ".git") == 0) {
            folder.hasGitEntry = true;
            continue;
        }
        const std::optional<unsigned char> typed = FileTreeListing::typeOf(fd, *ent);
        if (!typed)
            continue;
        const unsigned char type = *typed;
        folder.entries.push_back({QByteArray(ent->d_name),
                                  type == DT_DIR                     ? EntryKind::folder
                                  : type == DT_REG || type == DT_LNK ? EntryKind::file
                                                                     : EntryKind::none,
                                  nullptr});
    }
    ::closedir(dir);
    return folder;
}

enum class Nested { no, yes, unsure };

// Whether a folder holding ".git" is a repository of its own to git (which lists it whole, as
// one untracked entry, without looking inside): a ".git" folder with a HEAD that names a ref or
// a commit, and the objects and refs folders. Anything less plain (a ".git" file, a linked
// worktree's folder, a HEAD that is no file) is left to git.
Nested nestedRepository(const QByteArray &folder)
{
    const QByteArray git = folder + "/.git";
    struct stat st;
    if (::lstat(git.constData(), &st) != 0)
        return errno == ENOENT ? Nested::no : Nested::unsure;
    if (!S_ISDIR(st.st_mode))
        return Nested::unsure;
    if (::lstat((git + "/commondir").constData(), &st) == 0 || errno != ENOENT)
        return Nested::unsure;
    const QByteArray head = git + "/HEAD";
    if (::lstat(head.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Nested::no : Nested::unsure;
    char buffer[256];
    bool validHead = false;
    if (S_ISLNK(st.st_mode)) {
        const ssize_t length = ::readlink(head.constData(), buffer, sizeof buffer - 1);
        validHead = length >= 5 && std::memcmp(buffer, "refs/", 5) == 0;
    } else if (S_ISREG(st.st_mode)) {
        const int fd = ::open(head.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return Nested::unsure;
        const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (length < 0)
            return Nested::unsure;
        const std::string_view text(buffer, size_t(length));
        if (text.substr(0, 4) == "ref:") {
            size_t at = 4;
            while (at < text.size() && std::strchr(" \t\n\v\f\r", text[at]) != nullptr)
                ++at;
            validHead = text.substr(at, 5) == "refs/";
        }
        if (!validHead && text.size() >= 40)
            validHead = std::all_of(text.begin(), text.begin() + 40, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            });
    } else {
        return Nested::unsure;
    }
    if (!validHead)
        return Nested::no;
    return ::access((git + "/objects").constData(), X_OK) == 0 && ::access((git + "/refs").constData(), X_OK) == 0
        ? Nested::yes
        : Nested::no;
}

class UntrackedSearch {
public:
    UntrackedSearch(const QByteArray &root, const IndexEntries &index) : m_root(root), m_paths(index)
    {
        m_valid = m_paths.next();
    }

    // The folders the index holds files in, from `folder` (relative "" or "a/b/") down: their
    // entries the index does not hold are the candidates.
    bool walkTracked(const std::string &prefix, const Folder &folder)
    {
        std::vector<std::pair<std::string, const Entry *>> sorted;
        sorted.reserve(folder.entries.size());
        for (const Entry &entry : folder.entries)
            sorted.emplace_back(keyOf(entry), &entry);
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[key, entry] : sorted) {
            if (entry->kind == EntryKind::none)
                continue;
            const std::string path = prefix + std::string(entry->name.constData(), size_t(entry->name.size()));
            skipBefore(path);
            const bool exact = m_valid && m_paths.path() == path;
            if (entry->kind == EntryKind::file) {
                if (exact)
                    m_valid = m_paths.next();
                else
                    m_files.push_back(path);
                continue;
            }
            if (exact) {
                // A submodule's entry, or a file the index holds where a folder now stands: git
                // lists nothing the index names exactly as untracked, whatever stands there now.
                m_valid = m_paths.next();
                continue;
            }
            const std::string inside = path + '/';
            if (m_valid && std::string_view(m_paths.path()).substr(0, inside.size()) == inside) {
                const std::optional<Folder> below = entriesOf(*entry, path);
                if (!below || !walkTracked(inside, *below))
                    return false;
            } else {
                m_folders.push_back({path, *entry});
            }
        }
        return true;
    }

    GitOutcome<std::optional<QStringList>> finish(const FileTreeBuilder::IgnoredOf &ignored)
    {
        // The candidates themselves first: most are files, and an ignored folder is not looked into.
        QStringList asked;
        asked.reserve(qsizetype(m_files.size() + m_folders.size()));
        for (const std::string &file : m_files)
            asked.append(decoded(file));
        for (const Candidate &folder : m_folders)
            asked.append(decoded(folder.path));
        if (asked.size() > FileTreeBuilder::kMostAskedIfIgnored)
            return std::optional<QStringList>();
        const GitOutcome<QSet<QString>> leftOut = asked.isEmpty() ? GitOutcome<QSet<QString>>(QSet<QString>()) : ignored(asked);
        if (!leftOut)
            return leftOut.failure();
        const QSet<QString> *left = &leftOut.value();
        QStringList untracked;
        for (qsizetype i = 0; i < qsizetype(m_files.size()); ++i) {
            if (!left->contains(asked.at(i)))
                untracked.append(asked.at(i));
        }
        // A folder that is not ignored is listed when something below it would be: a file or a
        // repository of its own that is not ignored, under folders that are not ignored either.
        std::vector<Tree> trees;
        QStringList below;
        for (qsizetype i = 0; i < qsizetype(m_folders.size()); ++i) {
            const Candidate &folder = m_folders[size_t(i)];
            const QString shown = asked.at(qsizetype(m_files.size()) + i);
            if (left->contains(shown))
                continue;
            Tree tree{shown, {}};
            const std::optional<Nested> nested = gatherBelow(folder, tree, below);
            if (!nested)
                return std::optional<QStringList>();
            if (*nested == Nested::yes)
                untracked.append(shown + QLatin1Char('/'));
            else
                trees.push_back(std::move(tree));
            if (below.size() > FileTreeBuilder::kMostAskedIfIgnored)
                return std::optional<QStringList>();
        }
        if (trees.empty())
            return std::optional(untracked);
        const GitOutcome<QSet<QString>> ignoredBelow =
            below.isEmpty() ? GitOutcome<QSet<QString>>(QSet<QString>()) : ignored(below);
        if (!ignoredBelow)
            return ignoredBelow.failure();
        for (const Tree &tree : trees) {
            if (holdsUntracked(tree.children, ignoredBelow.value()))
                untracked.append(tree.path + QLatin1Char('/'));
        }
        return std::optional(untracked);
    }

private:
    struct Candidate {
        std::string path;
        Entry entry; // a copy: the folder listing it is gone by the time it is looked into
    };
    // What lies below an untracked folder, as far as it decides whether git lists the folder.
    struct Tree {
        QString path;
        struct Child {
            QString path;
            bool leaf = true; ///< a file, or a repository of its own
            std::vector<Child> children;
        };
        std::vector<Child> children;
    };

    static QString decoded(const std::string &path)
    {
        return FileName::decode(QByteArray(path.data(), qsizetype(path.size())));
    }

    void skipBefore(const std::string &path)
    {
        while (m_valid && std::string_view(m_paths.path()) < std::string_view(path))
            m_valid = m_paths.next();
    }

    std::optional<Folder> entriesOf(const Entry &entry, const std::string &relative) const
    {
        if (entry.node)
            return entriesOfNode(*entry.node);
        return entriesOnDisk(m_root + '/' + QByteArray(relative.data(), qsizetype(relative.size())));
    }

    // Fills `tree` with everything below `folder` and `asked` with their paths; nullopt when a
    // folder cannot be read or a ".git" below is not plain.
    std::optional<Nested> gatherBelow(const Candidate &folder, Tree &tree, QStringList &asked) const
    {
        const std::optional<Folder> entries = entriesOf(folder.entry, folder.path);
        if (!entries)
            return std::nullopt;
        if (entries->hasGitEntry) {
            const Nested nested = nestedRepository(m_root + '/' + QByteArray(folder.path.data(), qsizetype(folder.path.size())));
            if (nested != Nested::no)
                return nested == Nested::yes ? std::optional(Nested::yes) : std::nullopt;
        }
        if (!gatherChildren(folder.path, *entries, tree.children, asked))
            return std::nullopt;
        return Nested::no;
    }

    bool gatherChildren(const std::string &path, const Folder &folder, std::vector<Tree::Child> &children,
                        QStringList &asked) const
    {
        for (const Entry &entry : folder.entries) {
            if (entry.kind == EntryKind::none)
                continue;
            const std::string child = path + '/' + std::string(entry.name.constData(), size_t(entry.name.size()));
            Tree::Child node{decoded(child), entry.kind == EntryKind::file, {}};
            asked.append(node.path);
            if (asked.size() > FileTreeBuilder::kMostAskedIfIgnored)
                return false;
            if (entry.kind == EntryKind::folder) {
                const std::optional<Folder> below = entriesOf(entry, child);
                if (!below)
                    return false;
                Nested nested = Nested::no;
                if (below->hasGitEntry)
                    nested = nestedRepository(m_root + '/' + QByteArray(child.data(), qsizetype(child.size())));
                if (nested == Nested::unsure)
                    return false;
                node.leaf = nested == Nested::yes;
                if (!node.leaf && !gatherChildren(child, *below, node.children, asked))
                    return false;
            }
            children.push_back(std::move(node));
        }
        return true;
    }

    static bool holdsUntracked(const std::vector<Tree::Child> &children, const QSet<QString> &ignored)
    {
        return std::any_of(children.cbegin(), children.cend(), [&ignored](const Tree::Child &child) {
            return !ignored.contains(child.path) && (child.leaf || holdsUntracked(child.children, ignored));
        });
    }

    QByteArray m_root;
    IndexEntries::Paths m_paths;
    bool m_valid = false;
    std::vector<std::string> m_files;
    std::vector<Candidate> m_folders;
};

} // namespace

GitOutcome<std::optional<QStringList>> FileTreeBuilder::untrackedIn(const Listing &listing,
                                                                    const IndexEntries &entries,
                                                                    const IgnoredOf &ignored)
{
    // Only a whole, readable walk of the working tree's top says what git's walk would see.
    if (!listing.error.isEmpty() || !listing.unreadableFolders.isEmpty() || listing.nodes.empty()
        || !listing.nodes.front().relPath.isEmpty() || listing.used)
        return std::optional<QStringList>();
    const Node &top = listing.nodes.front();
    const std::optional<Folder> folder = entriesOfNode(top);
    if (!folder)
        return std::optional<QStringList>();
    UntrackedSearch search(FileName::encode(top.path()), entries);
    if (!search.walkTracked(std::string(), *folder))
        return std::optional<QStringList>();
    return search.finish(ignored);
}
