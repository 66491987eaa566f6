#include <Platform/FileAccess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestFiles.h"

using ReadStatus = FileAccess::ReadResult::Status;

namespace {

// A listening Unix socket that exists on disk for as long as the object lives.
struct SocketFile {
    int fd = -1;
    explicit SocketFile(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ~SocketFile() { ::close(fd); }
};

} // namespace

TEST(FileAccess, ReadsOnlyRegularFilesWithoutBlockingOrOverrunningTheCap)
{
    QTemporaryDir dir;
    // Socket paths are limited to about 100 bytes; the temporary folder is short enough.
    TestFiles::write(dir.filePath("plain.txt"), "hello\n");
    TestFiles::write(dir.filePath("big.bin"), QByteArray(100, 'x'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    SocketFile socket(dir.filePath("sock"));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero")));
    ASSERT_TRUE(QFile::link(dir.filePath("plain.txt"), dir.filePath("link-to-plain")));
    QDir(dir.path()).mkdir("folder");

    struct Case {
        const char *name;
        qint64 cap;
        ReadStatus status;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain.txt", 1024, ReadStatus::ok, "hello\n"},
        {"plain.txt", 6, ReadStatus::ok, "hello\n"},
        {"big.bin", 10, ReadStatus::tooLarge, QByteArray(10, 'x')},
        {"pipe", 1024, ReadStatus::notRegular, {}},
        {"sock", 1024, ReadStatus::notRegular, {}},
        {"zero", 1024, ReadStatus::notRegular, {}},
        {"link-to-plain", 1024, ReadStatus::ok, "hello\n"},
        {"folder", 1024, ReadStatus::notRegular, {}},
        {"missing", 1024, ReadStatus::failed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileAccess::ReadResult read = FileAccess::readRegularFile(dir.filePath(c.name), c.cap);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.error.isEmpty(), c.status == ReadStatus::ok);
    }
}

// The kernel's files claim to be regular and empty, and hold the process's environment (with
// its keys); a link in a stranger's folder may lead to one, or to a key beside the folder.
TEST(FileAccess, NeverReadsTheKernelsFilesOrALinkThatLeavesItsFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("repo");
    QDir().mkpath(folder + "/src");
    TestFiles::write(dir.filePath("id_rsa"), "PRIVATE");
    TestFiles::write(folder + "/src/ok.py", "ok");
    ASSERT_TRUE(QFile::link(folder + "/src/ok.py", folder + "/alias.py"));
    ASSERT_TRUE(QFile::link(dir.filePath("id_rsa"), folder + "/settings.py"));
    ASSERT_TRUE(QFile::link("/proc/self/environ", folder + "/env.py"));
    ASSERT_TRUE(QFile::link("/sys/kernel/mm/transparent_hugepage/enabled", folder + "/sys.py"));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), folder + "/dangling.py"));

    struct Case {
        const char *path;
        ReadStatus anywhere; ///< readRegularFile
        ReadStatus within;   ///< readRegularFileWithin(path, folder)
        const char *error; ///< part of the error of the second
    };
    const Case cases[] = {
        {"src/ok.py", ReadStatus::ok, ReadStatus::ok, ""},
        {"alias.py", ReadStatus::ok, ReadStatus::ok, ""},
        {"settings.py", ReadStatus::ok, ReadStatus::notRegular, "outside"},
        {"env.py", ReadStatus::notRegular, ReadStatus::notRegular, "/proc"},
        {"/proc/self/environ", ReadStatus::notRegular, ReadStatus::notRegular, "/proc"},
        {"/proc/self/status", ReadStatus::notRegular, ReadStatus::notRegular, "/proc"},
        {"dangling.py", ReadStatus::failed, ReadStatus::notRegular, "leads nowhere"},
        {"missing.py", ReadStatus::failed, ReadStatus::failed, "No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QDir(folder).filePath(c.path);
        EXPECT_EQ(FileAccess::readRegularFile(path).status, c.anywhere);
        const FileAccess::ReadResult read = FileAccess::readRegularFileWithin(path, folder);
        EXPECT_EQ(read.status, c.within);
        EXPECT_TRUE(read.error.contains(c.error)) << qPrintable(read.error);
        if (read.status != ReadStatus::ok) {
            EXPECT_TRUE(read.bytes.isEmpty());
        }
    }
    // Where /sys exists, its files are refused the same way, by name and by file system.
    if (QFileInfo::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        EXPECT_EQ(FileAccess::readRegularFile(folder + "/sys.py").status, ReadStatus::notRegular);
    }
}

TEST(FileAccess, AtomicWriteReplacesRegularFilesAndRefusesLinksAndSpecialFiles)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString target = outside.filePath("victim");
    TestFiles::write(target, "untouched");
    ASSERT_TRUE(QFile::link(target, dir.filePath("link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    TestFiles::write(dir.filePath("existing"), "old");

    EXPECT_EQ(FileAccess::writeAtomically(dir.filePath("new"), "fresh"), std::nullopt);
    EXPECT_EQ(FileAccess::readRegularFile(dir.filePath("new")).bytes, "fresh");
    EXPECT_EQ(FileAccess::writeAtomically(dir.filePath("existing"), "replaced"), std::nullopt);
    EXPECT_EQ(FileAccess::readRegularFile(dir.filePath("existing")).bytes, "replaced");

    const std::optional<QString> linkRefusal = FileAccess::writeAtomically(dir.filePath("link"), "payload");
    ASSERT_TRUE(linkRefusal.has_value());
    EXPECT_TRUE(linkRefusal->contains("symbolic link"));
    EXPECT_EQ(FileAccess::readRegularFile(target).bytes, "untouched");
    EXPECT_TRUE(FileAccess::isSymbolicLink(dir.filePath("link")));

    EXPECT_TRUE(FileAccess::writeAtomically(dir.filePath("pipe"), "payload").has_value());

    // A replaced file keeps its permissions; a new one gets the usual ones.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("existing"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(FileAccess::writeAtomically(dir.filePath("existing"), "again"), std::nullopt);
    EXPECT_TRUE(QFileInfo(dir.filePath("existing")).permissions() & QFile::ExeOwner);
    // No temporary is left beside the files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"existing", "link", "new", "pipe"}));
}

// A process killed in the middle of a save leaves the folder as it was: no half-written
// temporary beside the file. The kill comes from the file size limit, so it lands mid-write on
// any machine.
TEST(FileAccess, AProcessKilledMidSaveLeavesNoTemporaryBehind)
{
    for (const FileAccess::Existing existing : {FileAccess::Existing::replace, FileAccess::Existing::refuse}) {
        QTemporaryDir dir;
        TestFiles::write(dir.filePath("kept.txt"), "as it was");
        const QString target = existing == FileAccess::Existing::replace ? dir.filePath("kept.txt") : dir.filePath("new.txt");
        const QByteArray big(1 << 20, 'x');
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            (void)FileAccess::writeAtomically(target, big, existing);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut off";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"kept.txt"});
        EXPECT_EQ(FileAccess::readRegularFile(dir.filePath("kept.txt")).bytes, "as it was");
    }
}

TEST(FileAccess, AtomicWriteNeverFollowsALinkSwappedInAfterTheCheck)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim.txt");
    TestFiles::write(victim, "victim");
    const QByteArray name = QFile::encodeName(dir.filePath("notes.txt"));
    const QByteArray link = QFile::encodeName(dir.filePath("swap-link"));
    const QByteArray plain = QFile::encodeName(dir.filePath("swap-plain"));
    // A writer that keeps turning the name into a link to the victim and back into a file,
    // each time in one rename, so every write meets either at any of its steps.
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const QByteArray target = QFile::encodeName(victim);
        while (!stop) {
            ::unlink(link.constData());
            if (::symlink(target.constData(), link.constData()) == 0)
                ::rename(link.constData(), name.constData());
            const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::close(fd);
                ::rename(plain.constData(), name.constData());
            }
        }
    });
    int written = 0;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (!FileAccess::writeAtomically(dir.filePath("notes.txt"), "payload"))
            ++written;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(FileAccess::readRegularFile(victim).bytes, "victim");
    // Some writes met a link at the check and were refused; the rest went into the folder.
    EXPECT_GT(written, 0);
}

TEST(FileAccess, DecodesUtf8AndFallsBackToLatin1)
{
    struct Case {
        QByteArray bytes;
        QString text;
        bool latin1;
    };
    const Case cases[] = {
        {"plain", "plain", false},
        {"caf\xc3\xa9", QStringLiteral("caf\u00e9"), false},
        {"caf\xe9", QStringLiteral("caf\u00e9"), true},
        {QByteArray::fromHex("fffe61006200"), "ab", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        bool latin1 = !c.latin1;
        EXPECT_EQ(FileAccess::decodeText(c.bytes, &latin1), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(latin1, c.latin1) << c.bytes.toHex().constData();
    }
}

// The program's own folders (logs, kept edits) are the user's alone: made 0700 or tightened to
// it, never reached through a link in their place, never inside a .git folder. A whole write
// there replaces a link planted under its name instead of writing through it, and a failed
// write leaves neither half a file nor its temporary.
TEST(FileAccess, APrivateFolderIsTheUsersOwnAndItsWritesAreWhole)
{
    QTemporaryDir dir;
    const QString outside = TestFiles::write(dir.filePath("outside/secret.txt"), "keep");
    const QString loose = dir.filePath("loose");
    ASSERT_TRUE(QDir().mkpath(loose));
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("linked")));
    const struct {
        const char *name;
        QString folder;
        bool opens;
    } cases[] = {
        {"new, with its parents", dir.filePath("data/ZeltoWorks/Logs"), true},
        {"left loose by an older run", loose, true},
        {"a link in its place", dir.filePath("linked"), false},
        {"inside a .git folder", dir.filePath("repo/.git/ZeltoWorks"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const int fd = FileAccess::openPrivateFolder(c.folder, &error);
        EXPECT_EQ(fd >= 0, c.opens) << error.toStdString();
        if (fd < 0) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ::close(fd);
    }

    QString error;
    const int folder = FileAccess::openPrivateFolder(dir.filePath("kept"), &error);
    ASSERT_GE(folder, 0) << error.toStdString();
    ASSERT_TRUE(QFile::link(outside, dir.filePath("kept/entry")));
    EXPECT_EQ(FileAccess::writeWholeAt(folder, "entry", "new bytes", 0600), std::nullopt);
    EXPECT_FALSE(QFileInfo(dir.filePath("kept/entry")).isSymLink());
    EXPECT_EQ(TestFiles::read(dir.filePath("kept/entry")), "new bytes");
    EXPECT_EQ(TestFiles::read(outside), "keep");

    const FileAccess::Writer full = [](int, const char *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const std::optional<QString> failed = FileAccess::writeWholeAt(folder, "entry", "newer bytes", 0600, full);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(TestFiles::read(dir.filePath("kept/entry")), "new bytes");
    EXPECT_EQ(QDir(dir.filePath("kept")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"entry"});
    ::close(folder);
}
