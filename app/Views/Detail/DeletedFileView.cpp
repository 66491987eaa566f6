#include "DeletedFileView.h"

#include "ViewModels/Detail/DetailContent.h"
#include "Views/Common/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The file's name is outside text: shown as it is, never as markup.
QLabel *noticeLabel(const QString &text, double scale, bool secondary, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMaximumWidth(480);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

DeletedFileView::DeletedFileView(const QString &path, QWidget *parent)
    : QWidget(parent), m_showDiff(new QPushButton(symbolIcon(QStringLiteral("arrow.left.arrow.right")),
                                                  QStringLiteral("Show Diff"), this))
{
    setObjectName(QStringLiteral("deletedFile"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbolIcon(QStringLiteral("trash")).pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(noticeLabel(DetailContent::deletedTitle(path), 1.3, false, true, this), 0, Qt::AlignHCenter);
    layout->addWidget(noticeLabel(DetailContent::deletedMessage(), 1, true, false, this), 0, Qt::AlignHCenter);
    m_showDiff->setMinimumWidth(150);
    m_showDiff->setDefault(true);
    layout->addWidget(m_showDiff, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_showDiff, &QPushButton::clicked, this, &DeletedFileView::showDiffRequested);
}
