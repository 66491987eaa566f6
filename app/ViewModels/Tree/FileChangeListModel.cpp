/*
 * Holds the change summary as a list of sections and answers a flat view from it. setSummary has
 * the sections built by FileChangeSection::of, then either swaps the new lists in without a signal
 * or resets the model, changing sections, hidden marks and row count together. Row lookups go
 * through sectionAt, which finds the section a row belongs to; the file's position in it is then
 * row - headingRow - 1. The highlight is stored as a path inside its section, not as a row, so it
 * can be carried over when the rows move.
 */
#include "FileChangeListModel.h"

#include "Extensions/PlainToolTip.h"

#include "Platform/Background.h"
#include "Platform/FileName.h"

using FileChangeSummaryPresenter::Kind;

FileChangeListModel::FileChangeListModel(QObject *parent) : QAbstractListModel(parent) {}

bool FileChangeListModel::setSummary(const FileChangeSummary &summary)
{
    QList<FileChangeSection> sections = FileChangeSection::of(summary);
    // Every refresh publishes new lists, mostly with the same files. Comparing once is far
    // cheaper than a reset, and taking the new lists lets the old ones go now, with the
    // repository model's copy, instead of later, here.
    bool same = sections.size() == m_sections.size();
    // The size test comes first, so at(i) is in range in both lists, and the loop stops at the
    // first difference. The same files in another order count as a change, because rows are
    // addressed by position.
    for (qsizetype i = 0; same && i < sections.size(); ++i)
        same = sections.at(i).kind.kind == m_sections.at(i).kind.kind && sections.at(i).files() == m_sections.at(i).files();
    same = same && summary.hidden == m_hidden;
    if (same) {
        // Kinds and file counts match here, so headingRow and m_rows remain right and selectedFile
        // stays untouched; the kind row with its lists is all that is replaced.
        for (qsizetype i = 0; i < sections.size(); ++i)
            Background::release(std::exchange(m_sections[i].kind, sections.at(i).kind));
        return false;
    }

    // The file still listed where it was keeps its highlight, as it would had the list never been rebuilt.
    for (const FileChangeSection &old : std::as_const(m_sections)) {
        if (old.selectedFile.isEmpty())
            continue;
        for (FileChangeSection &section : sections) {
            if (section.kind.kind == old.kind.kind && section.files().contains(old.selectedFile))
                section.selectedFile = old.selectedFile;
        }
    }
    // Counted before sections is moved from. With 2 modified and 3 new files the headings sit at
    // rows 0 and 3, so the last section gives 3 + 1 + 3 = 7 rows.
    const int rows = sections.isEmpty() ? 0 : sections.last().headingRow + 1 + int(sections.last().files().size());
    beginResetModel();
    // Sections, marks and row count change together between the two reset calls, so a view that
    // reads again afterwards finds them in agreement. The old sections are let go once the reset
    // is over.
    QList<FileChangeSection> old = std::exchange(m_sections, std::move(sections));
    m_hidden = summary.hidden;
    m_rows = rows;
    endResetModel();
    Background::release(std::move(old));
    return true;
}

void FileChangeListModel::closeSections()
{
    clearHighlight();
}

void FileChangeListModel::clearHighlight()
{
    for (FileChangeSection &section : m_sections) {
        if (section.selectedFile.isEmpty())
            continue;
        // The row is looked up while selectedFile still holds the path, and the path is cleared
        // before the signal, so a view that calls data in reply sees the row without its
        // highlight.
        const QModelIndex old = indexOf(section.kind.kind, section.selectedFile);
        section.selectedFile.clear();
        if (old.isValid())
            Q_EMIT dataChanged(old, old, {IsHighlightedRole});
    }
}

void FileChangeListModel::highlight(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != this)
        return;
    const FileChangeSection *hit = sectionAt(index.row());
    if (!hit || index.row() == hit->headingRow)
        return;
    const QString file = hit->files().at(index.row() - hit->headingRow - 1);
    if (hit->selectedFile != file) {
        // clearHighlight walks m_sections by non-const reference, which detaches the list if it is
        // shared, so hit could then point into the old storage. The position stays valid.
        const qsizetype at = hit - m_sections.constData();
        // One highlight in the whole panel: the row clicked before, in any section, loses it.
        clearHighlight();
        m_sections[at].selectedFile = file;
    }
    Q_EMIT dataChanged(index, index, {IsHighlightedRole});
}

QString FileChangeListModel::highlightedFile(Kind kind) const
{
    for (const FileChangeSection &section : m_sections) {
        if (section.kind.kind == kind)
            return section.selectedFile;
    }
    return {};
}

const FileChangeSection *FileChangeListModel::sectionAt(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    // headingRow rises from section to section, so the first one found from the end that is not
    // greater than row owns it. With headings at 0 and 3, row 2 belongs to the first section and
    // row 4 to the second, as its file 4 - 3 - 1 = 0.
    for (qsizetype i = m_sections.size() - 1; i >= 0; --i) {
        if (m_sections.at(i).headingRow <= row)
            return &m_sections.at(i);
    }
    return nullptr;
}

bool FileChangeListModel::isHeading(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, is refused: its row number would be read against
    // the wrong list.
    const FileChangeSection *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    return section && section->headingRow == index.row();
}

QString FileChangeListModel::pathAt(const QModelIndex &index) const
{
    const FileChangeSection *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    if (!section || section->headingRow == index.row())
        return {};
    return section->kind.files.at(index.row() - section->headingRow - 1);
}

QModelIndex FileChangeListModel::indexOf(Kind kind, const QString &path) const
{
    for (const FileChangeSection &section : m_sections) {
        if (section.kind.kind != kind)
            continue;
        // A kind has at most one section, so the search ends here whether or not the path is
        // found.
        const qsizetype at = section.kind.files.indexOf(path);
        return at < 0 ? QModelIndex() : index(section.headingRow + 1 + int(at));
    }
    return {};
}

QString FileChangeListModel::fileNameOf(const QString &path)
{
    return FileName::display(path.section(QLatin1Char('/'), -1));
}

QString FileChangeListModel::folderNameOf(const QString &path)
{
    // "/src/app/main.cpp" gives "app". A file directly under "/" (slash at 0) and a name without
    // any slash (-1) both give an empty folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : FileName::display(path.left(slash).section(QLatin1Char('/'), -1));
}

int FileChangeListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has to report 0.
    return parent.isValid() ? 0 : m_rows;
}

QVariant FileChangeListModel::data(const QModelIndex &index, int role) const
{
    const FileChangeSection *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    if (!section)
        return {};
    const bool heading = section->headingRow == index.row();
    const QString path = heading ? QString() : section->kind.files.at(index.row() - section->headingRow - 1);
    switch (role) {
    case Qt::DisplayRole:
        return heading ? section->kind.title : fileNameOf(path) + hiddenFromStatusMark(m_hidden.value(path));
    case Qt::ToolTipRole:
        return heading ? QVariant()
                       : QVariant(plainToolTip(FileName::display(path) + hiddenFromStatusText(m_hidden.value(path))));
    case Qt::AccessibleTextRole: {
        // What the tree's rows say: the name, the kind of change (the section's colour on
        // screen), and the folder the file is in.
        if (heading)
            return section->kind.title;
        // "Modified Files" names the section; a row says "Modified", as a tree row does.
        QString spoken = fileNameOf(path) + QStringLiteral(", ")
            + section->kind.title.chopped(section->kind.title.endsWith(QLatin1String(" Files")) ? 6 : 0)
            + hiddenFromStatusText(m_hidden.value(path));
        const QString folder = folderNameOf(path);
        if (!folder.isEmpty())
            spoken += QStringLiteral(", in ") + folder;
        return spoken;
    }
    case IsHeadingRole:
        return heading;
    case KindRole:
        return int(section->kind.kind);
    case PathRole:
        return heading ? QVariant() : QVariant(plainToolTip(path));
    case FolderRole:
        return heading ? QVariant() : QVariant(folderNameOf(path));
    case SymbolRole:
        return section->kind.symbol;
    case ColorRole:
        return int(section->kind.color);
    case IsHighlightedRole:
        // The empty test keeps a section without a highlight from matching on an empty path.
        return !heading && !section->selectedFile.isEmpty() && path == section->selectedFile;
    case OffersUntrackedActionsRole:
        return !heading && section->offersUntrackedActions();
    default:
        return {};
    }
}

Qt::ItemFlags FileChangeListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The panel draws each section's own highlight; the view's single selection is not used.
    return isHeading(index) ? Qt::ItemNeverHasChildren : Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

#include "moc_FileChangeListModel.cpp"
