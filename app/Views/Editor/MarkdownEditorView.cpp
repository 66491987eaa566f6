/*
 * Puts the Markdown controls into the code editor's own header and lets one function, sync(),
 * bring them in line with the model and the document. Clicks go out to the model, to the window's
 * callbacks or to the PDF worker; changes come back through the changed signals, which are
 * connected to sync(). The status line is kept apart from that: the copy and export handlers write
 * it and note in m_statusFile which document it is about. sync() ends in fitHeader(), since
 * showing or hiding controls alters the room left for the labels.
 */
#include "MarkdownEditorView.h"

#include "CodeEditorView.h"
#include "Platform/Background.h"
#include "MarkdownPreviewView.h"
#include "Extensions/PlainToolTip.h"
#include "Services/Icons.h"
#include "Services/Prompter.h"
#include "Views/Common/Dividers.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "ViewModels/Editor/MarkdownPdfExport.h"
#include "Views/Common/SegmentedControl.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *toolButton(const QString &symbol, const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol));
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setToolTip(plainToolTip(tip));
    // An icon alone says nothing to a screen reader: the button is named by what it does.
    if (text.isEmpty())
        button->setAccessibleName(tip);
    return button;
}

} // namespace

// Members are initialised in the order the header declares them, and this list relies on it:
// m_specControls must exist before the three buttons parented to it, and m_badge before its two
// labels.
MarkdownEditorView::MarkdownEditorView(EditorDocument &document, MarkdownEditorModel &model, Prompter &prompter,
                                       const EditorSettings &settings, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_model(model)
    , m_prompter(prompter)
    , m_actions(std::move(actions))
    , m_editor(new CodeEditorView(document, prompter, settings, this))
    , m_preview(new MarkdownPreviewView(this))
    , m_mode(new SegmentedControl(QStringLiteral("Edit or Preview"), {QStringLiteral("Edit"), QStringLiteral("Preview")}, this))
    , m_export(toolButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export PDF"),
                          QStringLiteral("Export the text as PDF"), this))
    , m_specControls(new QWidget(this))
    , m_execute(toolButton(QStringLiteral("play.fill"), QStringLiteral("Execute Spec"),
                           QStringLiteral("Execute spec with selected GPT provider"), m_specControls))
    , m_copy(toolButton(QStringLiteral("doc.on.doc"), QString(), QStringLiteral("Copy Command"), m_specControls))
    , m_sheet(toolButton(QStringLiteral("brain.head.profile"), QStringLiteral("Execute with Anthropic"),
                         QStringLiteral("Execute the spec with Anthropic and write the files it names"), m_specControls))
    , m_badge(new QWidget(m_specControls))
    , m_badgeTokens(new QLabel(m_badge))
    , m_badgeCost(new QLabel(m_badge))
    , m_status(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);

    m_mode->segment(0)->setIcon(Icons::icon(QStringLiteral("pencil")));
    m_mode->segment(1)->setIcon(Icons::icon(QStringLiteral("eye")));
    m_mode->setToolTip(QStringLiteral("View Mode"));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // Left to itself, a QLabel guesses whether its text is rich text; the status line shows file
    // names, which must appear letter for letter.
    m_status->setTextFormat(Qt::PlainText);
    m_badgeTokens->setTextFormat(Qt::PlainText);
    m_badgeCost->setTextFormat(Qt::PlainText);
    // The status line takes what room is left; the mode switch never gives up its own.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_mode->setMinimumWidth(m_mode->sizeHint().width());

    QHBoxLayout *header = m_editor->headerLayout();
    header->addWidget(m_status);
    header->addWidget(m_mode);
    header->addSpacing(8);
    header->addWidget(verticalDivider(this, 20));
    header->addSpacing(8);
    header->addWidget(m_export);

    auto *spec = new QHBoxLayout(m_specControls);
    spec->setContentsMargins(0, 0, 0, 0);
    spec->addSpacing(8);
    // This divider is a child of m_specControls, so it disappears together with the buttons when
    // the document is no spec.
    spec->addWidget(verticalDivider(m_specControls, 20));
    spec->addSpacing(8);
    spec->addWidget(m_execute);
    spec->addWidget(m_copy);
    spec->addWidget(m_sheet);
    auto *badgeLayout = new QVBoxLayout(m_badge);
    badgeLayout->setContentsMargins(8, 0, 0, 0);
    badgeLayout->setSpacing(2);
    QFont small = m_badgeTokens->font();
    // The badge's lines use 0.8 of the label's own size: 10 points become 8.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_badgeTokens->setFont(small);
    m_badgeTokens->setForegroundRole(QPalette::PlaceholderText);
    // The token label already holds its own copy of the font, so the heavier weight reaches the
    // cost alone.
    small.setWeight(QFont::Medium);
    m_badgeCost->setFont(small);
    m_badgeCost->setStyleSheet(QStringLiteral("color: #34c759;"));
    badgeLayout->addWidget(m_badgeTokens);
    badgeLayout->addWidget(m_badgeCost);
    m_badge->setToolTip(QStringLiteral("Tokens the application used today and their estimated cost"));
    spec->addWidget(m_badge);
    header->addWidget(m_specControls);

    connect(m_mode, &SegmentedControl::segmentClicked, this, [this](int index) {
        // The click changes the model and no widget; sync() decides from the model's view mode
        // which segment is checked and which page is shown.
        m_model.setViewMode(index == 0 ? MarkdownEditorModel::ViewMode::edit : MarkdownEditorModel::ViewMode::preview);
    });
    connect(m_export, &QToolButton::clicked, this, &MarkdownEditorView::exportPdf);
    connect(m_execute, &QToolButton::clicked, &m_model, &MarkdownEditorModel::executeSpec);
    connect(&m_model, &MarkdownEditorModel::runInTerminalRequested, this, [this](const QString &line) {
        // An action may be left unset, and calling an empty std::function throws; hence this test,
        // here and before the other actions.
        if (m_actions.runInTerminal)
            m_actions.runInTerminal(line);
    });
    connect(m_sheet, &QToolButton::clicked, this, [this] {
        if (m_actions.openExecutionSheet)
            m_actions.openExecutionSheet(m_document.path());
    });
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_model.copyText());
        m_statusFile = m_document.path();
        m_status->setText(QStringLiteral("Command copied to clipboard"));
        if (m_actions.notify)
            m_actions.notify(QStringLiteral("Command Copied"), QStringLiteral("Command copied to clipboard"));
    });
    connect(&m_model, &MarkdownEditorModel::changed, this, &MarkdownEditorView::sync);
    connect(&m_document, &EditorDocument::changed, this, &MarkdownEditorView::sync);
    // The line speaks of the file it was about: another file starts without it.
    connect(&m_document, &EditorDocument::loaded, this, [this] {
        // While an export runs, the line survives a change of file, because its result is still to
        // come. Otherwise a reload of the same path keeps the text and a different path clears it.
        if (!m_pdfExport.isRunning() && m_document.path() != m_statusFile)
            m_status->clear();
    });
    sync();
}

void MarkdownEditorView::sync()
{
    const bool preview = m_model.viewMode() == MarkdownEditorModel::ViewMode::preview;
    m_mode->setCheckedIndex(preview ? 1 : 0);
    // The text is handed over only while the preview is shown, so typing in the text mode costs no
    // conversion to HTML.
    if (preview)
        m_preview->setMarkdown(m_document.content());
    m_editor->setAlternatePage(m_preview, preview);
    m_specControls->setVisible(m_model.isSpec());
    const QString tokens = m_model.badgeTokens();
    m_badge->setVisible(!tokens.isEmpty());
    m_badgeTokens->setText(tokens);
    m_badgeCost->setText(m_model.badgeCost());
    // exportPdf() and its completion both call sync() so that this is read anew when an export
    // starts and ends.
    m_export->setEnabled(!m_pdfExport.isRunning() && !m_document.isLoading());
    fitHeader();
}

void MarkdownEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeader();
}

// Measures with the labels on, then decides for the three buttons together. Each call puts the
// labels back first, so a header that has grown regains them without any remembered state. The
// copy button is not in the list because it has no label to drop.
void MarkdownEditorView::fitHeader()
{
    const QList<QToolButton *> labelled{m_export, m_execute, m_sheet};
    for (QToolButton *button : labelled) {
        // A minimum width of 0 means the floor is not set yet; the icon-only size is measured once
        // for each button and then kept.
        if (button->minimumWidth() == 0) {
            // The header may shrink to the buttons' icons: without this floor, a layout short of
            // room squeezes a labelled button and its label is cut in the middle.
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setMinimumWidth(button->sizeHint().width());
        }
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The header keeps the sizes its items had when it last measured them: with the labels
    // back on, it measures again, or a header just short of room would take the cut labels'
    // sizes for the whole ones.
    m_specControls->layout()->invalidate();
    m_specControls->updateGeometry();
    m_editor->headerLayout()->invalidate();
    // With a hint of 900, a view 900 wide keeps the labels and one of 899 drops all three. The
    // status line's Ignored policy makes its text count for no width in the hint, and hidden spec
    // controls are left out of it, so a long message does not cost the buttons their labels.
    if (width() >= m_editor->headerLayout()->sizeHint().width())
        return;
    for (QToolButton *button : labelled)
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void MarkdownEditorView::save()
{
    // The code editor under the preview says the save.
    m_editor->save();
}

void MarkdownEditorView::exportPdf()
{
    // The disabled button does not cover a direct call of this slot, so the rule of one export at
    // a time is kept here too.
    if (m_pdfExport.isRunning())
        return;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString name = MarkdownPdfExport::suggestedName(m_document.path());
    const std::optional<QString> path = m_prompter.chooseSaveFile(
        QStringLiteral("Export PDF"), downloads.isEmpty() ? name : QDir(downloads).filePath(name),
        QStringLiteral("PDF files (*.pdf)"));
    if (!path)
        return;
    QString target = *path;
    // "notes" becomes "notes.pdf", while "Notes.PDF" stays as typed. In the question below, 0 is
    // the index of Replace; with any other answer nothing is written.
    if (!target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        target += QStringLiteral(".pdf");
        // The dialog asked about the name as typed; the name written is another one.
        if (QFileInfo::exists(target)
            && m_prompter.alert(QStringLiteral("Replace \u201c%1\u201d?").arg(QFileInfo(target).fileName()),
                                QStringLiteral("A file with this name already exists in \u201c%1\u201d. Replacing it "
                                               "overwrites its contents.")
                                    .arg(QFileInfo(target).absolutePath()),
                                {QStringLiteral("Replace"), QStringLiteral("Cancel")}, Prompter::Style::Warning)
                != 0)
            return;
    }
    // The text being edited, unsaved edits included: the export shows what the user sees.
    const QString markdown = m_document.content();
    m_statusFile = m_document.path();
    m_status->setText(QStringLiteral("Exporting PDF\u2026"));
    // The worker has its own copies of the text and the target, so later edits or another file
    // loaded meanwhile do not change what is written. It returns no value on success and the
    // reason as text on failure. Widgets and the prompter are used in the second function alone.
    m_pdfExport.run([markdown, target] { return MarkdownPdfExport::write(markdown, target); },
        [this, target](const std::optional<QString> &failure) {
            sync();
            if (failure) {
                // Cleared before the alert, so the line does not go on saying that the export is
                // running while the user reads why it failed.
                m_status->clear();
                m_prompter.alert(QStringLiteral("Export Failed"), *failure, {QStringLiteral("OK")},
                                 Prompter::Style::Critical);
                return;
            }
            // m_statusFile still names the exported document, so if another one is open by now,
            // the next load of a different path clears this message.
            m_status->setText(QStringLiteral("Exported to ") + QFileInfo(target).fileName());
            if (m_actions.notify)
                m_actions.notify(QStringLiteral("PDF Exported"),
                                 QStringLiteral("Successfully exported to ") + QFileInfo(target).fileName());
        });
    // Has to follow run(): called earlier, it would find no export running and leave the button
    // enabled.
    sync();
}

#include "moc_MarkdownEditorView.cpp"
