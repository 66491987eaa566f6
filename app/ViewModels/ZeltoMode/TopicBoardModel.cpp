/*
 * Turns the top-level folders of a project's file tree into topic blocks, and creates, renames and
 * deletes those folders on disk. No list of topics is kept: topics() reads the tree anew on each
 * call, and changed() carries no data, so a listener has to ask again. A file operation checks its
 * names with nameProblem(), then hands a closure holding plain path strings to runFileWork(),
 * which reports a problem through failed() and refreshes the repository. The refreshed tree leads
 * back to changed(). Apart from the repository, the one piece of state is the selected name.
 */
#include "TopicBoardModel.h"

#include "Services/Prompter.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <Platform/Background.h>
#include <QColor>
#include <algorithm>
#include <cmath>

namespace {

// colorFor() takes the hash modulo 8, so that number must change together with the length of this
// list.
const char *const kPalette[] = {"#FF6B6B", "#4ECDC4", "#45B7D1", "#96CEB4", "#DDA0DD", "#F7DC6F", "#F8B739", "#52C7B8"};

// Counts files at any depth; a folder adds its contents but not itself. Two files beside a
// subfolder of three give 2 + 3 = 5. A folder whose children are not set counts as 0.
int countFiles(const FileItem &folder)
{
    int count = 0;
    for (const FileItem &child : folder.children.value_or(QList<FileItem>()))
        count += child.isDirectory ? countFiles(child) : 1;
    return count;
}

} // namespace

TopicBoardModel::TopicBoardModel(RepositoryViewModel &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
    // The tree is rebuilt by every refresh, the watcher's included: external changes show.
    // Topics are the project's folders whatever the sidebar shows: its changes-only list holds
    // no folders, and a board read from it would show no topic, not even one just made.
    m_repository.whenChanged(RepositorySnapshot::repositoryPart | RepositorySnapshot::treePart, this,
                             [this] { Q_EMIT changed(); });
    // A topic made, renamed or removed outside the application is a change the watcher reports,
    // and the refresh it starts puts the folder into the tree like any other.
}

// Takes the top level of the tree, leaving out plain files and dot folders. Subfolders do not
// become topics; they show up just in the file count.
QList<TopicBlock> TopicBoardModel::topicsFrom(const QList<FileItem> &tree)
{
    QList<TopicBlock> topics;
    for (const FileItem &item : tree) {
        if (!item.isDirectory || item.name().startsWith(QLatin1Char('.')))
            continue;
        topics.append({item.name(), countFiles(item), colorFor(item.name()), iconFor(item.name()), item.url()});
    }
    // Plain code-point order, the same in every locale.
    std::stable_sort(topics.begin(), topics.end(), [](const TopicBlock &a, const TopicBlock &b) {
        // Both names are normalized first, so an accented letter compares the same whether it is
        // stored as one character or as letter plus accent. Case counts: "Zoo" comes before "app",
        // since "Z" is 90 and "a" is 97.
        return QString::compare(a.name.normalized(QString::NormalizationForm_C),
                                b.name.normalized(QString::NormalizationForm_C), Qt::CaseSensitive) < 0;
    });
    return topics;
}

QString TopicBoardModel::colorFor(const QString &name)
{
    // The explicit seed 0 keeps QHash's per-process random seed out of the result, so a topic's
    // colour does not hang on it. Two topics may share a colour.
    return QString::fromLatin1(kPalette[qHash(name, 0) % 8]);
}

namespace {

// Each channel is made linear before it is weighed. The weights add up to 1, so black gives 0 and
// white gives 1.
double luminance(const QString &colour)
{
    const QColor c(colour);
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double TopicBoardModel::contrast(const QString &a, const QString &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The larger value goes on top, so the order of the arguments does not matter. White on black
    // is 1.05 / 0.05 = 21; equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString TopicBoardModel::inkOn(const QString &background)
{
    const QString light = QStringLiteral("#FFFFFF");
    const QString dark = QStringLiteral("#1C1C1E");
    // On "#FF6B6B" white reaches about 2.8 and the dark ink about 6.1, so dark is chosen. A tie
    // goes to white.
    return contrast(light, background) >= contrast(dark, background) ? light : dark;
}

// Matches parts of the lower-cased name, and the first hit wins, so the order of the tests is part
// of the result: "testdocs" gets the test tube, not the book.
QString TopicBoardModel::iconFor(const QString &name)
{
    const QString lower = name.toLower();
    auto has = [&lower](const char *word) { return lower.contains(QLatin1String(word)); };
    if (has("spec"))
        return QStringLiteral("doc.text.fill");
    // "resource" contains "source", so it is ruled out here to reach the asset test below. "src"
    // counts even then: "resources-src" gets the curly braces.
    if ((has("source") && !has("resource")) || has("src"))
        return QStringLiteral("curlybraces");
    if (has("test"))
        return QStringLiteral("testtube.2");
    if (has("doc"))
        return QStringLiteral("book.fill");
    if (has("asset") || has("resource"))
        return QStringLiteral("photo.on.rectangle");
    if (has("config") || has("setting"))
        return QStringLiteral("gearshape.fill");
    if (has("build"))
        return QStringLiteral("hammer.fill");
    if (has("script"))
        return QStringLiteral("terminal.fill");
    return QStringLiteral("folder.fill");
}

// Does not trim, so callers pass a trimmed name where blanks matter. "." and ".." are tested
// before the leading dot, as they would otherwise be reported as hidden folders. This check also
// keeps the paths built from a name directly inside the project.
QString TopicBoardModel::nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("Enter a name for the topic.");
    if (name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return QStringLiteral("\"%1\" cannot be a topic name: a topic is a folder directly inside the project, so "
                              "it may not be \".\" or \"..\" or contain \"/\".")
            .arg(name);
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("\"%1\" would be a hidden folder, which the board does not show.").arg(name);
    return {};
}

bool TopicBoardModel::hasProject() const { return m_repository.hasRepository(); }

QString TopicBoardModel::projectName() const { return m_repository.repositoryName(); }

QList<TopicBlock> TopicBoardModel::topics() const { return topicsFrom(m_repository.fileTree()); }

// The name is not compared with the current topics, and changed() is sent even when the selection
// stays the same.
void TopicBoardModel::select(const QString &name)
{
    m_selected = name;
    Q_EMIT changed();
}

// `work` returns an empty string for success and the message to show otherwise. It runs off the UI
// thread, so it should capture copies and leave the model's members alone. The refresh follows a
// failure too, so the tree is read again whatever the work got done.
void TopicBoardModel::runFileWork(const QString &failureTitle, std::function<QString()> work)
{
    Background::run(this, std::move(work), [this, failureTitle](const QString &problem) {
        if (!problem.isEmpty())
            Q_EMIT failed(failureTitle, problem);
        m_repository.refresh();
    });
}

void TopicBoardModel::askNewTopic(Prompter &prompter)
{
    const std::optional<QString> name = prompter.textInput(
        QStringLiteral("Create New Topic"), QStringLiteral("Enter a name for the new topic:"), {}, QStringLiteral("Create"),
        QStringLiteral("topic-name"));
    // A blank answer ends here quietly; passed on to createTopic() it would be reported as a
    // failure.
    if (name && !name->trimmed().isEmpty())
        createTopic(*name);
}

void TopicBoardModel::askRenameTopic(Prompter &prompter, const QString &name)
{
    if (const std::optional<QString> to =
            prompter.textInput(QStringLiteral("Rename Topic"), QStringLiteral("New name for %1:").arg(name), name))
        renameTopic(name, *to);
}

void TopicBoardModel::createTopic(const QString &rawName)
{
    const QString name = rawName.trimmed();
    const QString rootPath = m_repository.repositoryPath();
    if (rootPath.isEmpty())
        return;
    const QString *root = &rootPath;
    if (const QString problem = nameProblem(name); !problem.isEmpty()) {
        Q_EMIT failed(QStringLiteral("Create Topic Failed"), problem);
        return;
    }
    // QDir::filePath() hands back an absolute path unchanged, so the name has to pass the "/" test
    // before this line.
    const QString target = QDir(*root).filePath(name);
    runFileWork(QStringLiteral("Create Topic Failed"), [target] {
        // exists() follows links and is false for a link whose target is gone, hence the separate
        // link test. The check is made inside the work, right before the folder is created.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            return QStringLiteral("Could not create topic: %1 already exists.").arg(QFileInfo(target).fileName());
        return QDir().mkdir(target) ? QString()
                                    : QStringLiteral("Could not create topic: the folder %1 could not be created.")
                                          .arg(target);
    });
}

void TopicBoardModel::renameTopic(const QString &from, const QString &rawTo)
{
    const QString to = rawTo.trimmed();
    const QString rootPath = m_repository.repositoryPath();
    if (rootPath.isEmpty() || from == to)
        return;
    const QString *root = &rootPath;
    // The old name is checked as well, because it too becomes a path below. It is not trimmed, so
    // it must be the folder's exact name.
    for (const QString &name : {from, to}) {
        if (const QString problem = nameProblem(name); !problem.isEmpty()) {
            Q_EMIT failed(QStringLiteral("Rename Topic Failed"), problem);
            return;
        }
    }
    const QString source = QDir(*root).filePath(from);
    const QString target = QDir(*root).filePath(to);
    if (m_selected == from)
        m_selected = to;
    runFileWork(QStringLiteral("Rename Topic Failed"), [source, target] {
        // A topic is a real folder; a link would rename something outside the project's view.
        if (!QFileInfo(source).isDir() || QFileInfo(source).isSymLink())
            return QStringLiteral("Could not rename topic: %1 is not a folder.").arg(QFileInfo(source).fileName());
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            return QStringLiteral("Could not rename topic: %1 already exists.").arg(QFileInfo(target).fileName());
        return QDir().rename(source, target) ? QString()
                                             : QStringLiteral("Could not rename topic %1 to %2.")
                                                   .arg(QFileInfo(source).fileName(), QFileInfo(target).fileName());
    });
}

void TopicBoardModel::removeTopic(const QString &name)
{
    const QString rootPath = m_repository.repositoryPath();
    if (rootPath.isEmpty())
        return;
    const QString *root = &rootPath;
    // Without this check an empty name or "." would stand for the project folder itself, and ".."
    // for its parent, as the thing to move to the trash.
    if (const QString problem = nameProblem(name); !problem.isEmpty()) {
        Q_EMIT failed(QStringLiteral("Delete Topic Failed"), problem);
        return;
    }
    const QString target = QDir(*root).filePath(name);
    if (m_selected == name)
        m_selected.clear();
    runFileWork(QStringLiteral("Delete Topic Failed"), [target] {
        // isDir() follows links and is true for a link to a folder, so links have to be refused by
        // a test of their own.
        if (!QFileInfo(target).isDir() || QFileInfo(target).isSymLink())
            return QStringLiteral("Could not delete topic: %1 is not a folder.").arg(QFileInfo(target).fileName());
        return QFile::moveToTrash(target)
                   ? QString()
                   : QStringLiteral("Could not move the topic %1 to the trash.").arg(QFileInfo(target).fileName());
    });
}

#include "moc_TopicBoardModel.cpp"
