/*
 * Builds a heading with a column of clickable file rows under it and keeps the clicked file
 * tinted. The constructor creates the rows once, in the order of the file list, so m_rows and
 * m_files match index for index, and the highlighting relies on that. A click runs from a row's
 * onClick to clickFile(), which stores the path, retints the rows and emits fileSelected. Under
 * the untracked title, rows also get a button and a context menu that hand the path to m_actions
 * when that pointer is set.
 */
#include "FileChangeSection.h"

#include "ViewModels/FileRowActions.h"
#include "Views/MainWindow/ElidedLabel.h"
#include "Views/MainWindow/SymbolIcon.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// A row that reports clicks anywhere on it, the space between its texts included.
class ClickableRow : public QWidget {
public:
    std::function<void()> onClick;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt keeps sending the mouse to the widget that took the press, so a release can arrive
        // from outside the row; the rect() test lets the user drag off to cancel. An empty
        // std::function throws when called, hence the last test.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

/// The folder holding a file, shown from its end when short of room.
class FolderLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

protected:
    // Paints m_full instead of the label's own text, so the cut is worked out afresh from the
    // current width at each paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, fontMetrics().elidedText(m_full, Qt::ElideLeft, width()));
    }

public:
    QString m_full;
};

} // namespace

FileChangeSection::FileChangeSection(const QString &title, const QString &symbol, const QColor &color,
                                     const QStringList &files, FileRowActions *actions, QWidget *parent)
    : QWidget(parent), m_title(title), m_files(files), m_actions(actions)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *heading = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(symbolIcon(symbol).pixmap(12, 12));
    auto *text = new QLabel(title);
    QFont headingFont = text->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 0.85);
    headingFont.setWeight(QFont::DemiBold);
    text->setFont(headingFont);
    QPalette headingPalette = text->palette();
    headingPalette.setColor(QPalette::WindowText, color);
    text->setPalette(headingPalette);
    heading->addWidget(icon);
    heading->addWidget(text);
    heading->addStretch();
    layout->addLayout(heading);

    for (const QString &file : files) {
        auto *row = new ClickableRow;
        // updateHighlight() tints through the palette's Window colour, which Qt fills in for a
        // child widget only with this switched on.
        row->setAutoFillBackground(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setToolTip(file);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 2, 8, 2);
        auto *name = new ElidedLabel;
        name->setText(QFileInfo(file).fileName());
        auto *folder = new FolderLabel;
        folder->m_full = QFileInfo(QFileInfo(file).absolutePath()).fileName();
        QFont small = folder->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        folder->setFont(small);
        rowLayout->addWidget(name, 1);
        rowLayout->addWidget(folder, 1);
        row->onClick = [this, file]() { clickFile(file); };
        if (offersUntrackedActions()) {
            // The button handles its own clicks, so adding a file does not also select its row.
            auto *add = new QToolButton;
            add->setAutoRaise(true);
            add->setIcon(symbolIcon(QStringLiteral("plus.circle.fill")));
            add->setText(QStringLiteral("+"));
            add->setToolTip(QStringLiteral("Add to Git"));
            connect(add, &QToolButton::clicked, this, [this, file]() {
                if (m_actions)
                    m_actions->addFileToGitFromSection(file);
            });
            rowLayout->addWidget(add);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, this, [this, row, file](const QPoint &pos) {
                if (QMenu *menu = buildRowMenu(file, row)) {
                    // popup() returns at once, so the menu has to outlive this call and deletes
                    // itself on closing.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(row->mapToGlobal(pos));
                }
            });
        }
        m_rows << row;
        layout->addWidget(row);
    }
    updateHighlight();
}

bool FileChangeSection::offersUntrackedActions() const
{
    // The title doubles as the switch: rewording or translating it at the caller removes the
    // button and the menu.
    return m_title == QLatin1String("Untracked Files");
}

QMenu *FileChangeSection::buildRowMenu(const QString &file, QWidget *parent)
{
    if (!offersUntrackedActions())
        return nullptr;
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Add to Git")), &QAction::triggered, this, [this, file]() {
        if (m_actions)
            m_actions->addFileToGitFromSection(file);
    });
    connect(menu->addAction(QStringLiteral("Add to .gitignore")), &QAction::triggered, this, [this, file]() {
        if (m_actions)
            m_actions->addToGitignoreFromSection(file);
    });
    return menu;
}

void FileChangeSection::clickFile(const QString &file)
{
    // Stored before the retint, which compares against it, and before the signal, so a listener
    // asking selectedFile() gets the new path.
    m_selected = file;
    updateHighlight();
    Q_EMIT fileSelected(file);
}

void FileChangeSection::updateHighlight()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        QPalette p = m_rows[i]->palette();
        QColor bg = palette().color(QPalette::Highlight);
        // Unselected rows get the same colour at zero opacity, which also clears an earlier tint.
        // The comparison is by path, so a path listed twice would tint both of its rows.
        bg.setAlphaF(m_files[i] == m_selected ? 0.2 : 0.0);
        p.setColor(QPalette::Window, bg);
        m_rows[i]->setPalette(p);
    }
}
