#include "DeletedFileView.h"

#include "ViewModels/Detail/DetailContent.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/SymbolIcon.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

DeletedFileView::DeletedFileView(const QString &path, bool withDiff, QWidget *parent)
    : QWidget(parent), m_showDiff(new QPushButton(symbolIcon(QStringLiteral("arrow.left.arrow.right")),
                                                  QStringLiteral("Show Diff")))
{
    setObjectName(QStringLiteral("deletedFile"));
    // The texts wrap inside a column of their own width: a wrapping label placed with an
    // alignment gets its one-line width and is cut off below.
    auto *column = new QWidget(this);
    column->setMaximumWidth(480);
    auto *texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(16);
    auto *icon = new QLabel(column);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbolIcon(QStringLiteral("trash")).pixmap(48, 48));
    texts->addWidget(icon);
    // The file's name is outside text: the label shows it as it is, never as markup.
    const QString title = withDiff ? DetailContent::deletedTitle(path) : DetailContent::goneTitle(path);
    const QString message = withDiff ? DetailContent::deletedMessage() : DetailContent::goneMessage();
    for (QLabel *text : {SheetLabels::centered(title, 1.3, false, true, column),
                         SheetLabels::centered(message, 1, true, false, column)}) {
        text->setWordWrap(true);
        texts->addWidget(text);
    }
    m_showDiff->setMinimumWidth(150);
    m_showDiff->setDefault(true);
    texts->addWidget(m_showDiff, 0, Qt::AlignHCenter);
    m_showDiff->setVisible(withDiff);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 4);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(m_showDiff, &QPushButton::clicked, this, &DeletedFileView::showDiffRequested);
}

#include "moc_DeletedFileView.cpp"
