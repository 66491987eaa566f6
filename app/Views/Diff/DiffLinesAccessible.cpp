/*
 * Presents a diff view to QAccessible as a list with one item for each diff line. Once install()
 * has registered factory(), QAccessible asks it for an interface, and it answers for DiffLinesView
 * objects. The list interface makes its items when asked for them and remembers their ids. An item
 * stores just the view and a row number, and looks up text, place and state at each call, so it
 * follows the view's current content. This relies on the view keeping one text block per line,
 * which makes block number, row and child index the same number.
 */
#include "DiffLinesAccessible.h"

#include "DiffLinesView.h"
#include "Views/Common/AccessibleLeaf.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

class DiffLineInterface final : public AccessibleLeaf {
public:
    DiffLineInterface(DiffLinesView *view, int row) : AccessibleLeaf(view), m_view(view), m_row(row) {}

    // An item can outlive what it describes: the QPointer turns null when the view is destroyed,
    // and the row falls past the end when a shorter list is set. The other methods test this
    // before they touch the view.
    bool isValid() const override { return m_view && m_row < m_view->lines().size(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return DiffLinesAccessible::describe(m_view->lines().at(m_row));
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const std::optional<QRectF> row = m_view->rowRect(m_row);
        if (!row)
            return {};
        const QRect inView = row->toAlignedRect();
        return QRect(m_view->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.focusable = true;
        // A row that the view has not yet filled into its document has no rectangle, so it counts
        // as invisible and offscreen although it is already a child of the list.
        s.invisible = !isValid() || !m_view->rowRect(m_row);
        s.offscreen = s.invisible;
        s.focused = isValid() && m_view->hasFocus() && m_view->textCursor().blockNumber() == m_row;
        return s;
    }

private:
    QPointer<DiffLinesView> m_view;
    int m_row;
};

class DiffLinesInterface final : public QAccessibleWidget {
public:
    explicit DiffLinesInterface(DiffLinesView *view) : QAccessibleWidget(view, QAccessible::List) {}
    ~DiffLinesInterface() override
    {
        // The items were registered with QAccessible, which owns them from then on, so they are
        // removed by id and not deleted directly.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(view()->lines().size()); }

    // Made on demand and kept: a diff may hold tens of thousands of lines, of which a reader
    // visits a few.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto *line = new DiffLineInterface(view(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(line));
        return line;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Searches just the items made so far, since an item that child() never made cannot be
        // passed in. Anything else gives -1.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        return view()->hasFocus() ? child(view()->textCursor().blockNumber()) : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const auto [first, last] = view()->visibleRowRange();
        // An empty view reports the range {-1, -1}, so the loop ends before its first pass.
        // Limiting the search to visible rows keeps it short in a long diff.
        for (int row = first; row >= 0 && row <= last; ++row)
            if (const std::optional<QRectF> rect = view()->rowRect(row); rect && rect->contains(inViewport))
                return child(row);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins over the default one.
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return QStringLiteral("Diff lines");
        return own;
    }

private:
    DiffLinesView *view() const { return static_cast<DiffLinesView *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Returning null for other classes lets QAccessible go on to its other factories.
    if (className == QLatin1String("DiffLinesView"))
        if (auto *view = qobject_cast<DiffLinesView *>(object))
            return new DiffLinesInterface(view);
    return nullptr;
}

} // namespace

namespace DiffLinesAccessible {

QString describe(const DiffLine &line)
{
    QString kind;
    switch (line.changeType) {
    case DiffLine::ChangeType::added: kind = QStringLiteral("Added"); break;
    case DiffLine::ChangeType::removed: kind = QStringLiteral("Removed"); break;
    case DiffLine::ChangeType::unchanged: kind = QStringLiteral("Unchanged"); break;
    // A separator returns early, so its text is read without a line number.
    case DiffLine::ChangeType::contextSeparator: return QStringLiteral("Skipped lines: ") + line.content;
    }
    const QString text = line.content.isEmpty() ? QStringLiteral("(empty)") : line.content;
    if (!line.lineNumber)
        return kind + QStringLiteral(": ") + text;
    // The text goes in last, so a "%1" inside a source line is read as it stands and not replaced
    // by a later arg().
    return QStringLiteral("%1, line %2: %3").arg(kind).arg(*line.lineNumber).arg(text);
}

void install()
{
    // A local static is initialised once, however often install() runs, so each new view can call
    // it.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace DiffLinesAccessible
