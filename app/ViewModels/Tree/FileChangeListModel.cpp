#include "FileChangeListModel.h"

#include "Extensions/PlainToolTip.h"

#include "Platform/Background.h"

using FileChangeSummaryPresenter::Kind;

FileChangeListModel::FileChangeListModel(QObject *parent) : QAbstractListModel(parent) {}

bool FileChangeListModel::setSummary(const FileChangeSummary &summary)
{
    const QList<FileChangeSummaryPresenter::KindRow> kinds = FileChangeSummaryPresenter::visibleKinds(summary);
    // Every refresh publishes new lists, mostly with the same files. Comparing once is far
    // cheaper than a reset, and taking the new lists lets the old ones go now, with the
    // repository model's copy, instead of later, here.
    bool same = kinds.size() == m_sections.size();
    for (qsizetype i = 0; same && i < kinds.size(); ++i)
        same = kinds.at(i).kind == m_sections.at(i).kind.kind && kinds.at(i).files == m_sections.at(i).kind.files;
    if (same) {
        for (qsizetype i = 0; i < kinds.size(); ++i)
            Background::release(std::exchange(m_sections[i].kind, kinds.at(i)));
        return false;
    }

    QList<Section> sections;
    int row = 0;
    bool highlightStays = false;
    for (const FileChangeSummaryPresenter::KindRow &kind : kinds) {
        // The file still listed where it was keeps its highlight, as it would had the list never been rebuilt.
        if (m_highlightKind == kind.kind && kind.files.contains(m_highlighted))
            highlightStays = true;
        sections << Section{kind, row};
        row += 1 + int(kind.files.size());
    }
    if (!highlightStays) {
        m_highlightKind.reset();
        m_highlighted.clear();
    }
    beginResetModel();
    QList<Section> old = std::exchange(m_sections, sections);
    m_rows = row;
    endResetModel();
    Background::release(std::move(old));
    return true;
}

void FileChangeListModel::closeSections()
{
    if (!m_highlightKind)
        return;
    const QModelIndex old = indexOf(*m_highlightKind, m_highlighted);
    m_highlightKind.reset();
    m_highlighted.clear();
    if (old.isValid())
        Q_EMIT dataChanged(old, old, {IsHighlightedRole});
}

void FileChangeListModel::highlight(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != this)
        return;
    const Section *section = sectionAt(index.row());
    if (!section || index.row() == section->headingRow)
        return;
    const QModelIndex old = m_highlightKind ? indexOf(*m_highlightKind, m_highlighted) : QModelIndex();
    m_highlightKind = section->kind.kind;
    m_highlighted = section->kind.files.at(index.row() - section->headingRow - 1);
    if (old.isValid() && old != index)
        Q_EMIT dataChanged(old, old, {IsHighlightedRole});
    Q_EMIT dataChanged(index, index, {IsHighlightedRole});
}

QString FileChangeListModel::highlightedFile(Kind kind) const
{
    return m_highlightKind == kind ? m_highlighted : QString();
}

const FileChangeListModel::Section *FileChangeListModel::sectionAt(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    for (qsizetype i = m_sections.size() - 1; i >= 0; --i) {
        if (m_sections.at(i).headingRow <= row)
            return &m_sections.at(i);
    }
    return nullptr;
}

bool FileChangeListModel::isHeading(const QModelIndex &index) const
{
    const Section *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    return section && section->headingRow == index.row();
}

QString FileChangeListModel::pathAt(const QModelIndex &index) const
{
    const Section *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    if (!section || section->headingRow == index.row())
        return {};
    return section->kind.files.at(index.row() - section->headingRow - 1);
}

QModelIndex FileChangeListModel::indexOf(Kind kind, const QString &path) const
{
    for (const Section &section : m_sections) {
        if (section.kind.kind != kind)
            continue;
        const qsizetype at = section.kind.files.indexOf(path);
        return at < 0 ? QModelIndex() : index(section.headingRow + 1 + int(at));
    }
    return {};
}

QString FileChangeListModel::fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString FileChangeListModel::folderNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : path.left(slash).section(QLatin1Char('/'), -1);
}

int FileChangeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant FileChangeListModel::data(const QModelIndex &index, int role) const
{
    const Section *section = index.isValid() && index.model() == this ? sectionAt(index.row()) : nullptr;
    if (!section)
        return {};
    const bool heading = section->headingRow == index.row();
    const QString path = heading ? QString() : section->kind.files.at(index.row() - section->headingRow - 1);
    switch (role) {
    case Qt::DisplayRole:
        return heading ? section->kind.title : fileNameOf(path);
    case Qt::ToolTipRole:
        return heading ? QVariant() : QVariant(plainToolTip(path));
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
        return !heading && m_highlightKind == section->kind.kind && path == m_highlighted;
    case OffersUntrackedActionsRole:
        return !heading && FileChangeSummaryPresenter::offersUntrackedActions(section->kind.title);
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
