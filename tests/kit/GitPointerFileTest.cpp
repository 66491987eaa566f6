// A ".git" file and a "commondir" are read exactly as git reads them: each form is put to git
// itself, and the folder git settles on (or its refusal) is what the reader must give.
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>
#include <Platform/GitPointerFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Git run on its own, reading none of the user's configuration; empty when it refused.
QString gitSays(const QString &folder, const QStringList &args)
{
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("GIT_")))
            env.remove(key);
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    env.insert("GIT_CEILING_DIRECTORIES", QFileInfo(folder).path());
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(folder);
    git.start("/usr/bin/git", args);
    if (!git.waitForFinished(30000) || git.exitCode() != 0)
        return {};
    QByteArray out = git.readAllStandardOutput();
    out.chop(1);
    return QFileInfo(QFile::decodeName(out)).canonicalFilePath();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A bare git folder at `path`.
void gitFolder(const QString &path)
{
    QProcess git;
    git.start("/usr/bin/git", {"init", "-q", "--bare", path});
    ASSERT_TRUE(git.waitForFinished(30000));
    ASSERT_EQ(git.exitCode(), 0) << path.toStdString();
}

} // namespace

TEST(GitPointerFile, ADotGitFileNamesTheFolderGitUses)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const QString absolute = base + "/elsewhere/abs.git";
    gitFolder(absolute);
    const struct {
        const char *name;
        QByteArray content;
        QString expected; // relative to the working tree; empty: git uses none
    } cases[] = {
        {"a trailing space is part of the name", "gitdir: g \n", "g "},
        {"a line end of CR LF", "gitdir: g\r\n", "g"},
        {"no line end", "gitdir: g", "g"},
        {"every line end at the end", "gitdir: g\n\r\n\n", "g"},
        {"two spaces: the second is the name's", "gitdir:  g\n", " g"},
        {"relative, up and down", "gitdir: ../wt-up/../shared/g.git\n", "../shared/g.git"},
        {"absolute", "gitdir: " + QFile::encodeName(absolute) + "\n", "../../elsewhere/abs.git"},
        {"a second line is part of the path", "gitdir: g\nmore\n", ""},
        {"a missing target", "gitdir: missing\n", ""},
        {"a folder that is no git folder", "gitdir: plain\n", ""},
        {"no space after the colon", "gitdir:g\n", ""},
        {"capitals", "GITDIR: g\n", ""},
        {"white space before", " gitdir: g\n", ""},
        {"nothing named", "gitdir: \n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(base + "/case-XXXXXX");
        const QString tree = dir.filePath("tree");
        QDir().mkpath(tree);
        QDir().mkpath(dir.filePath("tree/plain"));
        for (const char *folder : {"tree/g", "tree/g ", "tree/ g", "shared/g.git"})
            gitFolder(dir.filePath(folder));
        QDir().mkpath(dir.filePath("wt-up"));
        writeFile(tree + "/.git", c.content);
        // Git's own answer first: the table says what git 2.39 does, and git has the last word.
        const QString git = gitSays(tree, {"rev-parse", "--absolute-git-dir"});
        const QString expected =
            c.expected.isEmpty() ? QString() : QFileInfo(tree + "/" + c.expected).canonicalFilePath();
        EXPECT_EQ(git, expected);
        EXPECT_EQ(GitPointerFile::gitDirOf(tree + "/.git").value_or(QString()), expected);
        EXPECT_EQ(GitDirectories::at(tree).own, expected);
        // Git stops at a ".git" file it cannot use rather than look further up.
        EXPECT_EQ(GitDirectories::around(tree).own, expected);
    }
}

TEST(GitPointerFile, ACommondirNamesTheFolderGitShares)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const struct {
        const char *name;
        QByteArray content;
        QString expected; // relative to the worktree's git folder; empty: git finds no repository
    } cases[] = {
        {"relative", "../main.git\n", "../main.git"},
        {"CR LF", "../main.git\r\n", "../main.git"},
        {"a trailing space is part of the name", "../main.git \n", "../main.git "},
        {"absolute", "ABSOLUTE\n", "../main.git"},
        {"a missing target", "../missing.git\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(base + "/case-XXXXXX");
        const QString main = dir.filePath("main.git");
        gitFolder(main);
        gitFolder(dir.filePath("main.git "));
        const QString own = dir.filePath("wt");
        gitFolder(own);
        QByteArray content = c.content;
        content.replace("ABSOLUTE", QFile::encodeName(main));
        writeFile(own + "/commondir", content);
        const QString expected = c.expected.isEmpty() ? QString() : QFileInfo(own + "/" + c.expected).canonicalFilePath();
        EXPECT_EQ(gitSays(dir.path(), {"--git-dir=" + own, "rev-parse", "--path-format=absolute", "--git-common-dir"}), expected);
        EXPECT_EQ(GitPointerFile::commonDirOf(own).value_or(QString()), expected);
        EXPECT_EQ(GitDirectories::of(own, dir.path()).common, expected);
    }
}

namespace {

// Files and folders by their bytes: QFile and QDir would change a name that is not UTF-8.
void makeFoldersAt(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    ::mkdir(path.constData(), 0755);
}

void putBytesAt(const QByteArray &path, const QByteArray &bytes, mode_t mode = 0644)
{
    makeFoldersAt(path.left(path.lastIndexOf('/')));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path.constData();
    EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// A folder git takes for a git folder: a HEAD naming a branch, objects and refs.
void plainGitFolder(const QByteArray &path)
{
    makeFoldersAt(path + "/objects");
    makeFoldersAt(path + "/refs");
    putBytesAt(path + "/HEAD", "ref: refs/heads/main\n");
}

// The folders the generated contents name, relative to the folder "w" beside each case: git
// folders whose names differ only in what git's reading turns on, and folders that fall short of
// git's test of a git folder in one way each.
QList<QByteArray> plantWorld(const QByteArray &w)
{
    QList<QByteArray> names;
    static const QList<QByteArray> cores{"g", " g", "\xef\xbb\xbfg", "g\xff"};
    for (const QByteArray &core : cores) {
        for (const char *tail : {"", " ", "\r", "\n", "\r\n", "\n\r", "\t", "\r\r", "\n\n", " \n", "\r "}) {
            names << core + tail;
            plainGitFolder(w + '/' + core + tail);
        }
    }
    const auto folder = [&](const QByteArray &name, const QList<std::pair<QByteArray, QByteArray>> &files) {
        names << name;
        makeFoldersAt(w + '/' + name);
        for (const auto &[file, bytes] : files)
            putBytesAt(w + '/' + name + '/' + file, bytes,
                       file == "objects" && name == "objects-program" ? 0755 : 0644);
    };
    const QByteArray hex(40, 'a');
    const QByteArray objects = "objects/pack/.keep", refs = "refs/heads/.keep";
    folder("nohead", {{objects, ""}, {refs, ""}});
    folder("dirhead", {{"HEAD/x", ""}, {objects, ""}, {refs, ""}});
    for (const auto &[name, head] : QList<std::pair<QByteArray, QByteArray>>{
             {"head-ref-no-space", "ref:refs/heads/main"},
             {"head-ref-spaces", "ref: \t\r\n refs/x"},
             {"head-ref-vertical-tab", "ref:\vrefs/x"},
             {"head-ref-elsewhere", "ref: heads/main\n"},
             {"head-ref-nul", QByteArrayLiteral("ref: \0refs/heads/main\n")},
             {"head-hex", hex},
             {"head-hex-upper", QByteArray(40, 'F') + "\n"},
             {"head-hex-short", QByteArray(39, 'a') + "\n"},
             {"head-hex-odd", QByteArray(39, 'a') + "g"},
             {"head-empty", ""},
             {"head-late-ref", QByteArray(300, ' ') + "ref: refs/heads/main\n"},
         })
        folder(name, {{"HEAD", head}, {objects, ""}, {refs, ""}});
    folder("noobjects", {{"HEAD", "ref: refs/heads/main\n"}, {refs, ""}});
    folder("norefs", {{"HEAD", "ref: refs/heads/main\n"}, {objects, ""}});
    folder("objects-file", {{"HEAD", "ref: refs/heads/main\n"}, {"objects", ""}, {refs, ""}});
    folder("objects-program", {{"HEAD", "ref: refs/heads/main\n"}, {"objects", ""}, {refs, ""}});
    for (const auto &[name, target] : QList<std::pair<QByteArray, QByteArray>>{
             {"head-link-refs", "refs/heads/main"}, {"head-link-other", "HEAD.real"}}) {
        folder(name, {{"HEAD.real", "ref: refs/heads/main\n"}, {objects, ""}, {refs, ""}});
        EXPECT_EQ(::symlink(target.constData(), (w + '/' + name + "/HEAD").constData()), 0);
    }
    // Worktree-like folders: a HEAD of their own, the rest in what "commondir" names.
    for (const auto &[name, commondir] : QList<std::pair<QByteArray, QByteArray>>{
             {"shares-g", "../g\n"},
             {"shares-g-crlf", QByteArrayLiteral("../g\r\n\0\n")},
             {"shares-nohead", "../nohead"},
             {"shares-norefs", "../norefs"},
             {"shares-missing", "../missing\n"},
             {"shares-empty", ""},
             {"shares-itself", "\n"},
         })
        folder(name, {{"HEAD", "ref: refs/heads/main\n"}, {"commondir", commondir}});
    folder("shares-folder", {{"HEAD", "ref: refs/heads/main\n"}, {"commondir/x", ""}});
    names << "missing" << "g/." << "g/" << "g//" << "./g" << "g/../g" << "nohead/../g" << ":/g";
    return names;
}

// Deterministic on every platform: the engine's output is fixed by the standard, and no
// distribution (whose output is not) is used.
struct SeededDraw {
    std::mt19937 engine{20240611};
    quint32 below(quint32 n) { return quint32(engine() % n); }
    template <typename T> const T &from(const QList<T> &list) { return list.at(below(quint32(list.size()))); }
};

// What git reads as the path's end: line ends, NUL, blanks, ordinary bytes, in any order.
QByteArray tailOf(SeededDraw &draw)
{
    static const QByteArray nul("\0", 1);
    static const QList<QByteArray> pieces{"\n", "\r", nul, "\r\n", "\n", "\r", nul, " ", "\t", "x", "\xef\xbb\xbf"};
    QByteArray tail;
    for (quint32 n = draw.below(6); n > 0; --n)
        tail += draw.from(pieces);
    return tail;
}

// A path naming one of `names` in "w" beside the folder holding the file `self`, in one of the
// ways a path can be written, or nothing at all.
QByteArray pathOf(SeededDraw &draw, const QList<QByteArray> &names, const QByteArray &self, const QByteArray &base)
{
    const QByteArray name = draw.from(names);
    switch (draw.below(8)) {
    case 0:
        return base + "/w/" + name;
    case 1:
        return "../" + self + "/../w/" + name;
    case 2:
        return "./../w//" + name + "/";
    case 3:
        return {};
    default:
        return "../w/" + name;
    }
}

// Git's answers, each folder's in turn: for "t…" the git folder it finds in that working tree
// (whose ".git" is the file under test), for "u…" the common folder of that git folder. Empty
// where git refuses. One shell runs git for a whole batch: a program start per case from here
// costs more than git's own work.
QList<QByteArray> gitAnswers(const QByteArray &base, const QStringList &cases)
{
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("GIT_")))
            env.remove(key);
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(FileName::decode(base));
    const QString script = QStringLiteral(
        "b=$1; shift\n"
        "for c in \"$@\"; do\n"
        "  case $c in\n"
        "    t*) GIT_CEILING_DIRECTORIES=\"$b\" /usr/bin/git -C \"$b/$c\" rev-parse --absolute-git-dir ;;\n"
        "    u*) /usr/bin/git --git-dir=\"$b/$c\" rev-parse --path-format=absolute --git-common-dir ;;\n"
        "  esac 2>/dev/null\n"
        "  printf '\\0%s\\0' \"$?\"\n"
        "done\n");
    shell.start("/bin/sh", QStringList{"-c", script, "sh", FileName::decode(base)} + cases);
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(600000));
    const QList<QByteArray> fields = shell.readAllStandardOutput().split('\0');
    QList<QByteArray> answers;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QByteArray out = fields.at(i);
        if (out.endsWith('\n'))
            out.chop(1);
        answers << (fields.at(i + 1) == "0" ? out : QByteArray());
    }
    EXPECT_EQ(answers.size(), cases.size());
    return answers;
}

QByteArray escapedForReport(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes.left(60))
        text += (c >= 0x20 && c < 0x7f && c != '\\') ? QByteArray(1, c) : "\\x" + QByteArray::number(uchar(c), 16);
    return text + (bytes.size() > 60 ? "…(" + QByteArray::number(bytes.size()) + " bytes)" : "");
}

} // namespace

// Not a list of forms but every byte sequence: contents made of what git's reading turns on (line
// ends, NUL bytes, blanks, a byte-order mark, the prefix and its look-alikes, relative and
// absolute paths, sizes around git's cap), each put to git and to the reader against folders that
// differ in just those bytes, git folders and near misses alike. Seeded: the same table each run.
TEST(GitPointerFile, AgreesWithGitOnGeneratedContents)
{
    QTemporaryDir scratch;
    const QByteArray base = FileName::encode(QFileInfo(scratch.path()).canonicalFilePath());
    // QTemporaryDir removes by QString names, which cannot reach a name that is not UTF-8.
    const struct RemovedByBytes {
        QByteArray path;
        ~RemovedByBytes()
        {
            ::nftw(
                path.constData(), [](const char *name, const struct stat *, int, struct FTW *) { return ::remove(name); },
                16, FTW_DEPTH | FTW_PHYS);
        }
    } removed{base};
    const QList<QByteArray> names = plantWorld(base + "/w");
    SeededDraw draw;
    static const QList<QByteArray> prefixes{"gitdir: ", "gitdir: ", "gitdir: ", "gitdir: ", "gitdir: ",
                                            "gitdir: ", "gitdir: ", "gitdir: ", "gitdir: ", "gitdir:",
                                            "gitdir:  ", "GITDIR: ", " gitdir: ", "\xef\xbb\xbfgitdir: ",
                                            "gitdir:\t", QByteArray("gitdir\0: ", 9), "gitdir: \r\n"};
    struct Case {
        QByteArray folder;
        QByteArray content;
    };
    QList<Case> cases;
    const auto add = [&](const QByteArray &folder, const QByteArray &content) {
        cases.append({folder, content});
        if (folder.startsWith('t') && draw.below(6) == 0)
            plainGitFolder(base + '/' + folder);
        if (folder.startsWith('u'))
            putBytesAt(base + '/' + folder + "/HEAD", "ref: refs/heads/main\n");
        putBytesAt(base + '/' + folder + (folder.startsWith('t') ? "/.git" : "/commondir"), content);
    };
    // Line ends before a NUL are the name's; sizes either side of git's cap on a ".git" file.
    add("t-crlf-nul", QByteArrayLiteral("gitdir: ../w/g\r\n\0\n"));
    add("u-crlf-nul", QByteArrayLiteral("../w/g\r\n\0\n"));
    const qint64 cap = GitPointerFile::kMaxDotGitBytes;
    for (const qint64 size : {cap, cap + 1}) {
        const QByteArray named = "gitdir: ../w/g";
        add("t-ends-" + QByteArray::number(size), named + QByteArray(size - named.size(), '\n'));
        add("t-nul-" + QByteArray::number(size), named + '\0' + QByteArray(size - named.size() - 1, 'x'));
        add("u-ends-" + QByteArray::number(size), "../w/g" + QByteArray(size - 6, '\r'));
    }
    add("u-nul-past-the-cap", "../w/g" + QByteArray(20 * 1024 * 1024, '\0'));
    for (int i = 0; i < 2500; ++i) {
        const QByteArray folder = 't' + QByteArray::number(i);
        add(folder, draw.from(prefixes) + pathOf(draw, names, folder, base) + tailOf(draw));
    }
    for (int i = 0; i < 1500; ++i) {
        const QByteArray folder = 'u' + QByteArray::number(i);
        const QByteArray lead = draw.below(10) == 0 ? draw.from(prefixes) : QByteArray();
        add(folder, lead + pathOf(draw, names, folder, base) + tailOf(draw));
    }

    // Two shells at once: git's work for the whole table takes seconds, not minutes.
    QStringList first, second;
    for (qsizetype i = 0; i < cases.size(); ++i)
        (i % 2 ? second : first) << FileName::decode(cases.at(i).folder);
    QList<QByteArray> answers[2];
    std::thread other([&] { answers[1] = gitAnswers(base, second); });
    answers[0] = gitAnswers(base, first);
    other.join();
    ASSERT_EQ(answers[0].size() + answers[1].size(), cases.size());

    QByteArray disagreements;
    int count = 0;
    qsizetype found = 0;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        const QByteArray git = answers[i % 2].at(i / 2);
        found += git.isEmpty() ? 0 : 1;
        const QString folder = FileName::decode(base + '/' + c.folder);
        QList<std::pair<const char *, QString>> readers;
        if (c.folder.startsWith('t')) {
            readers = {{"gitDirOf", GitPointerFile::gitDirOf(folder + "/.git").value_or(QString())},
                       {"GitDirectories::at", GitDirectories::at(folder).own}};
        } else {
            readers = {{"commonDirOf", GitPointerFile::commonDirOf(folder).value_or(QString())},
                       {"GitDirectories::of", GitDirectories::of(folder, FileName::decode(base)).common}};
        }
        for (const auto &[reader, answer] : readers) {
            if (FileName::encode(answer) == git)
                continue;
            if (++count <= 12)
                disagreements += c.folder + " " + escapedForReport(c.content) + ": git " + escapedForReport(git)
                    + ", " + reader + " " + escapedForReport(FileName::encode(answer)) + "\n";
        }
    }
    EXPECT_EQ(count, 0) << disagreements.constData();
    // A table git refuses almost whole would prove little: it must reach the folders it names.
    EXPECT_GT(found, cases.size() / 5);
}
