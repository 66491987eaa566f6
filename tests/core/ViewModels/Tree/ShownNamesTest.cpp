#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"

#include "Pipeline/RepositorySnapshot.h"
#include "ViewModels/Tree/FileChangeListModel.h"
#include "ViewModels/Tree/FileTreeModel.h"

#include <Platform/FileName.h>

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What a text view would obey rather than show: C0 and C1 controls, DEL, the bidirectional
// controls, and a lone surrogate (a byte that is not UTF-8, drawn as U+FFFD).
QString obeyedIn(const QString &text)
{
    QString found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool pair = (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            || (QChar::isLowSurrogate(c) && i > 0 && text.at(i - 1).isHighSurrogate());
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
            || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == QChar::ReplacementCharacter
            || (QChar::isSurrogate(c) && !pair))
            found += QStringLiteral("U+%1 ").arg(unsigned(c), 4, 16, QLatin1Char('0'));
    }
    return found;
}

class ShownNames : public RepositoryViewModelFixture {
protected:
    void writeRaw(const QByteArray &rel, const QByteArray &bytes)
    {
        const QByteArray path = QFile::encodeName(repo.path()) + '/' + rel;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

    GitRepoFixture repo;
};

// A title, a bell, a clear screen, then a right-to-left override that makes "gnp.exe" read "exe.png".
const QByteArray kHostileName = "e\x1b]0;PWNED\x07\x1b[2Jx\xe2\x80\xaegnp.exe";
const QString kHostileShown = QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx\\u202egnp.exe");
// A byte that is not UTF-8, in a folder whose name holds an isolate.
const QByteArray kOddFolder = "d\xe2\x81\xa6ir";
const QString kFolderShown = QStringLiteral("d\\u2066ir");
const QByteArray kForeignName = "caf\xff.txt";
const QString kForeignShown = QStringLiteral("caf\\xff.txt");

} // namespace

TEST_F(ShownNames, TheTreeAndTheSummaryShowANamesControlsAndBytesAsEscapes)
{
    ASSERT_EQ(::mkdir((QFile::encodeName(repo.path()) + '/' + kOddFolder).constData(), 0755), 0);
    for (const QByteArray &rel : {kHostileName, kOddFolder + '/' + kForeignName})
        writeRaw(rel, "before\n");
    repo.write("keep.txt", "k\n");
    repo.commitAll("base");
    for (const QByteArray &rel : {kHostileName, kOddFolder + '/' + kForeignName})
        writeRaw(rel, "after\n");
    ASSERT_TRUE(load(repo.path()));

    // The changes as the tree lists them: one flat row each, with the folder beside the name.
    model->setShowModifiedOnly(true);
    const FileTreeModel &tree = model->fileTreeModel();
    QStringList names;
    QList<QModelIndex> pending;
    for (int r = 0; r < tree.rowCount(); ++r)
        pending << tree.index(r, 0);
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeFirst();
        for (int r = 0; r < tree.rowCount(index); ++r)
            pending << tree.index(r, 0, index);
        if (index.data(FileTreeModel::IsGroupRole).toBool())
            continue;
        for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)}) {
            const QString text = index.data(role).toString();
            EXPECT_EQ(obeyedIn(text), QString()) << "role " << role << ": " << text.toStdString();
        }
        names << index.data().toString();
        // What the row stands for is still the file's real bytes.
        EXPECT_EQ(::access(FileName::encode(index.data(FileTreeModel::PathRole).toString()).constData(), F_OK), 0);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{kForeignShown, kHostileShown}));

    // The change summary's rows: name, folder, tool tip and what a screen reader hears.
    const std::shared_ptr<const RepositorySnapshot> shown = model->snapshot();
    ASSERT_TRUE(shown->summary.has_value());
    FileChangeListModel summary;
    summary.setSummary(*shown->summary);
    QStringList rows;
    for (int r = 0; r < summary.rowCount(); ++r) {
        const QModelIndex index = summary.index(r);
        if (index.data(FileChangeListModel::IsHeadingRole).toBool())
            continue;
        for (const int role : {int(Qt::DisplayRole), int(FileChangeListModel::FolderRole), int(Qt::AccessibleTextRole),
                               int(Qt::ToolTipRole)}) {
            const QString text = index.data(role).toString();
            EXPECT_EQ(obeyedIn(text), QString()) << "role " << role << ": " << text.toStdString();
        }
        rows << index.data().toString() + " | " + index.data(FileChangeListModel::FolderRole).toString();
    }
    rows.sort();
    const QString top = QFileInfo(repo.path()).fileName();
    EXPECT_EQ(rows, (QStringList{kForeignShown + " | " + kFolderShown, kHostileShown + " | " + top}));

}
