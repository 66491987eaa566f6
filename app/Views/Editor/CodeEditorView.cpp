#include "CodeEditorView.h"
#include "Views/Common/Announcer.h"

#include "SpanHighlighter.h"
#include "Models/SyntaxLanguage.h"
#include "Platform/Clock.h"
#include "Services/Icons.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "Services/Prompter.h"
#include "ViewModels/Editor/EditorAutoSave.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/TextChange.h"

#include <QFileInfo>
#include <QPainter>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CodeEditorView::CodeEditorView(EditorDocument &document, Prompter &prompter, const EditorSettings &settings,
                               QWidget *parent)
    : CodeEditorView(document, prompter, settings, Clock::system(), parent)
{
}

CodeEditorView::CodeEditorView(EditorDocument &document, Prompter &prompter, const EditorSettings &settings,
                               Clock &clock, QWidget *parent)
    : QWidget(parent),
      m_document(&document),
      m_prompter(prompter),
      m_clock(clock),
      m_name(new QLabel(this)),
      m_marker(new QLabel(this)),
      m_save(new QToolButton(this)),
      m_notice(new QLabel(this)),
      m_pages(new QStackedWidget(this)),
      m_loading(new QLabel(QStringLiteral("Loading\u2026"), m_pages)),
      m_text(new EditableSyntaxTextView(m_pages)),
      m_highlighter(nullptr)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headerWidget = new QWidget(this);
    headerWidget->setAutoFillBackground(true);
    headerWidget->setBackgroundRole(QPalette::AlternateBase);
    auto *header = new QHBoxLayout(headerWidget);
    m_header = header;
    header->setContentsMargins(10, 8, 10, 8);
    header->setSpacing(4);
    QFont headline = m_name->font();
    headline.setBold(true);
    m_name->setFont(headline);
    m_name->setTextFormat(Qt::PlainText);
    m_notice->setTextFormat(Qt::PlainText);
    header->addWidget(m_name);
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
    m_save->setAccessibleName(QStringLiteral("Save"));
    m_save->setAutoRaise(true);
    m_save->setEnabled(false);
    header->addWidget(m_save);
    layout->addWidget(headerWidget);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    // Tool-tip colours read as a note in both themes, apart from the text below.
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 6, 10, 6);
    m_notice->setAutoFillBackground(true);
    m_notice->setBackgroundRole(QPalette::ToolTipBase);
    m_notice->setForegroundRole(QPalette::ToolTipText);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setForegroundRole(QPalette::PlaceholderText);
    m_loading->setAutoFillBackground(true);
    m_loading->setBackgroundRole(QPalette::Base);
    m_text->setFont(settings.font());
    m_text->setOptions(settings.options());
    // The font and the options are the user's choice in Settings; an open editor follows at once.
    connect(&settings, &EditorSettings::fontChanged, this, [this, &settings] { m_text->setFont(settings.font()); });
    connect(&settings, &EditorSettings::optionsChanged, this,
            [this, &settings] { m_text->setOptions(settings.options()); });
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->installEventFilter(this);
    m_pages->addWidget(m_text);
    m_pages->addWidget(m_loading);
    layout->addWidget(m_pages, 1);
    m_highlighter = new SpanHighlighter(m_text->document(), SyntaxLanguage::plain, m_clock);
    settings.autoSave(document, m_clock, this);

    connect(m_save, &QToolButton::clicked, this, &CodeEditorView::save);
    connect(m_document, &EditorDocument::changed, this, &CodeEditorView::followDocument);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applyingLoad)
            return;
        m_editing = true;
        m_document->edit(m_text->toPlainText());
        m_editing = false;
    });
    followDocument();
}

CodeEditorView::~CodeEditorView()
{
    // No save here: the document outlives the view and the window decides what happens to
    // its edits, and no question may be asked from a destructor.
    m_text->removeEventFilter(this);
}

void CodeEditorView::setAlternatePage(QWidget *page, bool shown)
{
    if (page != m_alternate) {
        if (m_alternate)
            m_pages->removeWidget(m_alternate);
        m_alternate = page;
        if (page)
            m_pages->addWidget(page);
    }
    m_showAlternate = shown;
    followDocument();
}

bool CodeEditorView::isShowingLoading() const
{
    return m_pages->currentWidget() == m_loading;
}

void CodeEditorView::followDocument()
{
    const QString path = m_document->path();
    const bool newFile = path != m_shownPath;
    if (newFile) {
        m_shownPath = path;
        m_name->setText(QFileInfo(path).fileName());
        m_text->setAccessibleName(QStringLiteral("Text of ") + QFileInfo(path).fileName());
        m_highlighter->setLanguage(syntaxLanguageFromFileExtension(QFileInfo(path).suffix()));
    }
    m_marker->setVisible(m_document->hasUnsavedChanges());
    m_save->setEnabled(m_document->hasUnsavedChanges());
    m_text->setReadOnly(m_document->isReadOnly());
    m_notice->setText(m_document->notice());
    m_notice->setVisible(!m_document->notice().isEmpty());
    // A reload of the shown file keeps its old text in view until the new one is there.
    const bool nothingToShowYet = m_document->isLoading() && m_document->content().isEmpty();
    QWidget *page = m_showAlternate && m_alternate ? m_alternate : static_cast<QWidget *>(m_text);
    m_pages->setCurrentWidget(nothingToShowYet ? static_cast<QWidget *>(m_loading) : page);
    // A load or reload replaces the text; an edit came from the text area and is there already.
    if (!m_editing && m_text->toPlainText() != m_document->content()) {
        m_applyingLoad = true;
        m_highlighter->forgetSpans();
        // A file's first text (the area is empty while it loads) is the area's whole history.
        if (newFile || m_text->document()->isEmpty())
            m_text->setPlainText(m_document->content());
        else
            reloadInPlace(m_document->content());
        m_applyingLoad = false;
        m_highlighter->recompute();
    }
}

void CodeEditorView::reloadInPlace(const QString &text)
{
    // The same file read again (another program wrote it): only what changed is replaced, and
    // the cursor, the selection and the first line shown follow the text they were at, so the
    // user's next keystroke lands where the user left it.
    const TextChange change = TextChange::between(m_text->toPlainText(), text);
    // Plain numbers: a cursor would be moved by the edit itself.
    const int anchor = m_text->textCursor().anchor();
    const int position = m_text->textCursor().position();
    const int firstShown = m_text->cursorForPosition(QPoint(0, 0)).block().position();
    const int scrolledAcross = m_text->horizontalScrollBar()->value();

    QTextCursor edit(m_text->document());
    edit.setPosition(int(change.start));
    edit.setPosition(int(change.start + change.removed), QTextCursor::KeepAnchor);
    edit.insertText(change.inserted);
    // As before, a reload starts the undo history afresh: undoing into the old version would
    // put back, and save over, what the other program wrote.
    m_text->document()->clearUndoRedoStacks();

    QTextCursor after(m_text->document());
    after.setPosition(int(change.map(anchor)));
    after.setPosition(int(change.map(position)), QTextCursor::KeepAnchor);
    m_text->setTextCursor(after);
    const QTextBlock top = m_text->document()->findBlock(int(change.map(firstShown)));
    m_text->verticalScrollBar()->setValue(top.isValid() ? top.blockNumber() : 0);
    m_text->horizontalScrollBar()->setValue(scrolledAcross);
}

void CodeEditorView::save()
{
    // A save can ask a question, and the question takes the focus: don't save twice.
    if (m_saving)
        return;
    m_saving = true;
    const EditorDocument::SaveResult result = m_document->save(m_prompter);
    m_saving = false;
    // The only mark of a save is a dot that goes away: say it.
    if (result == EditorDocument::SaveResult::saved)
        Announcer::announce(this, QStringLiteral("Saved ") + QFileInfo(m_document->path()).fileName());
    else if (result == EditorDocument::SaveResult::savedAsCopy)
        Announcer::announce(this, m_document->copyNotice());
}

bool CodeEditorView::eventFilter(QObject *watched, QEvent *event)
{
    // The focus moves on for many reasons, its window closing among them: that save never asks.
    // A file changed on disk keeps the edits, and the notice says so; leaving the file asks.
    if (watched == m_text && event->type() == QEvent::FocusOut && !m_saving
        && m_document->autoSave() == EditorDocument::SaveResult::saved)
        Announcer::announce(this, QStringLiteral("Saved ") + QFileInfo(m_document->path()).fileName());
    return QWidget::eventFilter(watched, event);
}

#include "moc_CodeEditorView.cpp"
