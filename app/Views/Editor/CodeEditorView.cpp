#include "CodeEditorView.h"

#include "SpanHighlighter.h"
#include "Models/SyntaxLanguage.h"
#include "Platform/Clock.h"
#include "Services/Icons.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "ViewModels/EditorDocument.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

CodeEditorView::CodeEditorView(const QString &filePath, QWidget *parent)
    : CodeEditorView(filePath, Clock::system(), parent)
{
}

CodeEditorView::CodeEditorView(const QString &filePath, Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_document(new EditorDocument(this)),
      m_text(new QPlainTextEdit(this)),
      m_highlighter(nullptr),
      m_marker(new QLabel(this)),
      m_save(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headerWidget = new QWidget(this);
    headerWidget->setAutoFillBackground(true);
    headerWidget->setBackgroundRole(QPalette::AlternateBase);
    auto *header = new QHBoxLayout(headerWidget);
    header->setContentsMargins(10, 8, 10, 8);
    header->setSpacing(4);
    auto *name = new QLabel(QFileInfo(filePath).fileName(), headerWidget);
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    header->addWidget(name);
    QPixmap dot(8, 8);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xff, 0x95, 0x00));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 8, 8);
    }
    m_marker->setPixmap(dot);
    m_marker->setToolTip(QStringLiteral("Unsaved changes"));
    m_marker->hide();
    header->addWidget(m_marker);
    header->addStretch();
    m_save->setIcon(Icons::icon(QStringLiteral("square.and.arrow.down")));
    m_save->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    m_save->setAutoRaise(true);
    m_save->setEnabled(false);
    header->addWidget(m_save);
    layout->addWidget(headerWidget);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    m_text->setFont(editorFont());
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->installEventFilter(this);
    layout->addWidget(m_text, 1);

    connect(m_save, &QToolButton::clicked, this, &CodeEditorView::save);
    connect(m_document, &EditorDocument::changed, this, [this] {
        m_marker->setVisible(m_document->hasUnsavedChanges());
        m_save->setEnabled(m_document->hasUnsavedChanges());
        m_text->setReadOnly(m_document->isReadOnly());
        // A load or reload replaces the text; an edit came from the text area and is there already.
        if (!m_editing && m_text->toPlainText() != m_document->content()) {
            m_applyingLoad = true;
            m_text->setPlainText(m_document->content());
            m_applyingLoad = false;
        }
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applyingLoad)
            return;
        m_editing = true;
        m_document->edit(m_text->toPlainText());
        m_editing = false;
    });

    m_document->load(filePath);
    m_highlighter = new SpanHighlighter(m_text->document(), syntaxLanguageFromFileExtension(QFileInfo(filePath).suffix()), clock);
    m_highlighter->recomputeNow();
}

CodeEditorView::~CodeEditorView()
{
    // Going away (another file selected, the diff switched on) must not lose the edits.
    m_text->removeEventFilter(this);
    save();
}

QFont CodeEditorView::editorFont()
{
    const Preferences &prefs = Preferences::shared();
    const QString family = prefs.stringValue(QStringLiteral("editorFontName"), QStringLiteral("SF Mono"));
    const double size = prefs.doubleValue(QStringLiteral("editorFontSize"), 13);
    QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                             : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

void CodeEditorView::save()
{
    // A save can ask a question, and the question takes the focus: don't save twice.
    if (m_saving)
        return;
    m_saving = true;
    m_document->save(Prompter::shared());
    m_saving = false;
}

bool CodeEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::FocusOut)
        save();
    return QWidget::eventFilter(watched, event);
}
