/*
 * Builds a modal form whose state lives in a view model made and owned by the dialog. User input
 * flows one way: toggles, edits and button clicks call the model. The model's changed signal then
 * runs sync(), which copies selection, permission to apply and progress back into the widgets with
 * checkbox signals blocked. The model has to exist before the widgets are wired to it, and every
 * widget sync() touches has to exist before its first call at the end of the constructor. The
 * backup sheet is separate and just reads the folder from the model.
 */
#include "TemplateCustomizationDialog.h"
#include <Extensions/PlainToolTip.h>
#include "Views/Common/SheetLabels.h"

#include "BusyOverlay.h"

#include <Models/SpecCatalogue.h>
#include <Services/Icons.h>
#include <ViewModels/Specs/TemplateCustomizationViewModel.h>
#include <Views/Common/Dividers.h>

#include <QSignalBlocker>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using SheetLabels::headline;

QLabel *secondary(const QString &text, QWidget *parent, double scale = 0.9)
{
    return SheetLabels::secondary(text, parent, scale);
}

} // namespace

TemplateCustomizationDialog::TemplateCustomizationDialog(const SpecDialogServices &services,
                                                         const QString &repositoryPath, QWidget *parent)
    : SpecDialogFrame(QStringLiteral("templateCustomizationDialog"), QStringLiteral("Customize Templates"),
                      QSize(700, 600), parent)
{
    TemplateCustomizationViewModel::Setup setup;
    setup.repositoryPath = repositoryPath;
    // The model ends the dialog through this callback, so closing by way of the model finishes
    // with Accepted.
    setup.onClose = [this] { done(QDialog::Accepted); };
    setup.client = services.client;
    setup.preferences = services.preferences;
    setup.clock = services.clock;
    setup.tracker = services.tracker;
    setup.dictation = services.dictation;
    setup.logger = services.logger;
    setup.prompter = services.prompter;
    setup.ownWrites = services.ownWrites;
    // Setup is moved from here, so nothing may read it afterwards. The dialog is the sole owner,
    // and the widgets below refer to the model without owning it.
    m_model = std::make_unique<TemplateCustomizationViewModel>(std::move(setup));
    TemplateCustomizationViewModel *model = m_model.get();
    // The order of these four callbacks matters: close, cancel, apply, appeared. They hold a raw
    // pointer, which stays valid as long as m_model is not replaced.
    connectActions({[model] { model->close(); }, [model] { model->cancel(); }, [model] { model->apply(); },
                    [model] { model->appeared(); }});

    QWidget *body = this->body();
    QVBoxLayout *column = this->column();
    auto *intro = new QVBoxLayout;
    intro->setSpacing(8);
    intro->addWidget(headline(QStringLiteral("Customize Your Template Library"), body));
    intro->addWidget(secondary(QStringLiteral("Select templates or categories to customize, then describe the changes "
                                              "you want. AI will update your templates while preserving backups."),
                               body));
    column->addLayout(intro);

    auto *selection = new QVBoxLayout;
    selection->setSpacing(12);
    auto *selectionRow = new QHBoxLayout;
    selectionRow->addWidget(headline(QStringLiteral("Select Templates to Customize"), body));
    selectionRow->addStretch(1);
    m_selectAll = new QCheckBox(QStringLiteral("Select All"), body);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    // The model is the receiver, so Qt drops this connection when the model is destroyed. That
    // matters because m_model goes before the child widgets, which the QWidget base deletes later.
    connect(m_selectAll, &QCheckBox::toggled, m_model.get(), &TemplateCustomizationViewModel::setSelectAll);
    selectionRow->addWidget(m_selectAll);
    selection->addLayout(selectionRow);
    for (const SpecCategory &category : SpecCatalogue::allCategories()) {
        auto *box = new QCheckBox(category.name, body);
        box->setObjectName(QStringLiteral("category-") + category.name);
        box->setIcon(Icons::icon(category.iconName, palette().color(QPalette::Highlight)));
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        // Copied because the lambda runs long after this loop variable is gone.
        const QString name = category.name;
        // The model is the context object here although the lambda captures this: once the model
        // is destroyed, a late toggle can no longer reach m_model through it.
        connect(box, &QCheckBox::toggled, m_model.get(),
                [this, name](bool on) { m_model->setCategoryChecked(name, on); });
        // Keyed by the same name that is sent to the model, because sync() looks each key up in
        // selectedCategories().
        m_categoryBoxes.insert(category.name, box);
        selection->addWidget(box);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(20, 0, 0, 0);
        grid->setVerticalSpacing(8);
        for (int i = 0; i < category.templates.size(); ++i) {
            const SpecTemplate &t = category.templates[i];
            auto *templateBox = new QCheckBox(t.name, body);
            templateBox->setObjectName(QStringLiteral("template-") + t.templateName);
            templateBox->setIcon(Icons::icon(t.iconName));
            // The key is templateName, not the name shown on the box. sync() looks it up in
            // selectedTemplates(), so both directions must use the same string.
            const QString key = t.templateName;
            connect(templateBox, &QCheckBox::toggled, m_model.get(),
                    [this, key](bool on) { m_model->setTemplateChecked(key, on); });
            // The hash keeps one box per key, so templateName has to be unique across categories;
            // with a duplicate, sync() would update just the box inserted last.
            m_templateBoxes.insert(key, templateBox);
            // Three boxes to a row, filled left to right: index 4 lands in row 1, column 1, and
            // index 6 starts row 2.
            grid->addWidget(templateBox, i / 3, i % 3);
        }
        selection->addLayout(grid);
        selection->addWidget(horizontalDivider(body));
    }
    column->addLayout(selection);

    auto *request = new QVBoxLayout;
    request->setSpacing(8);
    auto *requestRow = new QHBoxLayout;
    requestRow->addWidget(headline(QStringLiteral("Describe Your Customization"), body));
    requestRow->addStretch(1);
    // Created before its place in the layout because the dictation button in the row above needs
    // the editor it works with.
    m_prompt = new QPlainTextEdit(body);
    m_dictate = dictationButton(m_model->dictation(), m_prompt);
    requestRow->addWidget(m_dictate);
    request->addLayout(requestRow);
    request->addWidget(secondary(QStringLiteral("Examples: \"Add my company logo at /home/me/logo.png to all templates\" "
                                                "or \"Create 3 new dinner party templates\""),
                                 body, 0.85));
    m_prompt->setObjectName(QStringLiteral("customizationPrompt"));
    m_prompt->setAccessibleName(QStringLiteral("Changes to make"));
    m_prompt->setMinimumHeight(100);
    m_prompt->setMaximumHeight(150);
    // Tab moves on to the next control instead of typing a tab character, so keyboard users are
    // not held in the editor.
    m_prompt->setTabChangesFocus(true);
    // Sends the whole text at every edit, not a difference, so the model needs no knowledge of
    // cursor or selection.
    connect(m_prompt, &QPlainTextEdit::textChanged, m_model.get(),
            [this] { m_model->setPrompt(m_prompt->toPlainText()); });
    request->addWidget(m_prompt);
    column->addLayout(request);

    auto *note = new QHBoxLayout;
    auto *info = new QLabel(body);
    info->setPixmap(Icons::icon(QStringLiteral("info.circle"), QColor(Qt::blue)).pixmap(16, 16));
    note->addWidget(info);
    note->addWidget(secondary(QStringLiteral("Templates are automatically backed up before customization"), body, 0.85));
    auto *viewBackups = new QPushButton(QStringLiteral("View Backups"), body);
    viewBackups->setObjectName(QStringLiteral("viewBackups"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press this one.
    viewBackups->setAutoDefault(false);
    connect(viewBackups, &QPushButton::clicked, this, &TemplateCustomizationDialog::showBackupInfo);
    note->addWidget(viewBackups);
    note->addStretch(1);
    column->addLayout(note);

    QHBoxLayout *footer = this->footer();
    m_apply = new QPushButton(QStringLiteral("Apply Customization"), this);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, m_model.get(), &TemplateCustomizationViewModel::apply);
    footer->addWidget(m_apply);
    connect(m_model.get(), &TemplateCustomizationViewModel::changed, this, &TemplateCustomizationDialog::sync);
    // The changed signal reports later changes only, so the initial state is copied by hand once
    // all the widgets exist.
    sync();
}

// Defined here, where the view model is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TemplateCustomizationDialog::~TemplateCustomizationDialog() = default;

void TemplateCustomizationDialog::showBackupInfo()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("backupInfo"));
    // open() below returns at once, so the sheet outlives this function and deletes itself when
    // closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Template Backups"));
    sheet->setFixedSize(400, 300);
    auto *column = new QVBoxLayout(sheet);
    column->setSpacing(12);
    auto *title = headline(QStringLiteral("Template Backups"), sheet);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Backups are stored in:"), sheet), 0, Qt::AlignHCenter);
    const QString folder = m_model->backupsFolder();
    // An empty folder means there is no path to show. The trailing slash is for display; the
    // button below opens the folder without it.
    auto *path = new QLabel(folder.isEmpty() ? QStringLiteral("(no repository is open)") : folder + QLatin1Char('/'), sheet);
    // A QLabel guesses between plain and rich text by default; a path containing markup characters
    // must appear literally.
    path->setTextFormat(Qt::PlainText);
    path->setObjectName(QStringLiteral("backupPath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    path->setStyleSheet(QStringLiteral("background: rgba(128,128,128,26); border-radius: 8px; padding: 8px;"));
    column->addWidget(path);
    auto *explain = secondary(QStringLiteral("Each backup contains a copy of your customized templates and the "
                                             "customization request."),
                              sheet);
    explain->setAlignment(Qt::AlignCenter);
    column->addWidget(explain);
    auto *open = new QPushButton(QStringLiteral("Open Backup Folder"), sheet);
    open->setEnabled(!folder.isEmpty());
    // Captures the folder by value: the click comes after this function has returned, and it opens
    // the same path the label shows even if the model has moved on.
    connect(open, &QPushButton::clicked, sheet, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    auto *closeButton = new QPushButton(QStringLiteral("Close"), sheet);
    // Works in addition to plain Escape, which QDialog already handles by rejecting.
    closeButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape));
    connect(closeButton, &QPushButton::clicked, sheet, &QDialog::accept);
    column->addWidget(closeButton, 0, Qt::AlignHCenter);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

// Runs at each change of the model and must not write to it, or one change could set off another.
// It copies the full state each time, so it does not matter which property changed.
void TemplateCustomizationDialog::sync()
{
    const TemplateCustomizationViewModel &m = *m_model;
    // The boxes follow the model here; only the user's toggles (a click, Space, a screen
    // reader's Toggle) go back to it.
    const auto show = [](QCheckBox *box, bool on) {
        // setChecked() emits toggled when the value changes. Unblocked, ticking a category box
        // here would call setCategoryChecked() as if the user had clicked it.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    show(m_selectAll, m.selectAll());
    for (auto it = m_categoryBoxes.cbegin(); it != m_categoryBoxes.cend(); ++it)
        show(it.value(), m.selectedCategories().contains(it.key()));
    for (auto it = m_templateBoxes.cbegin(); it != m_templateBoxes.cend(); ++it)
        show(it.value(), m.selectedTemplates().contains(it.key()));

    showDictation(m.dictation(), m_dictate, m_prompt);

    // Disabled during a run; whether the run itself can be cancelled is passed to the overlay
    // below.
    cancelButton()->setEnabled(!m.isProcessing());
    m_apply->setEnabled(m.canApply());
    // A refusal from the model replaces the usual hint, so a disabled button can explain itself.
    m_apply->setToolTip(plainToolTip(m.refusal().isEmpty()
                                         ? QStringLiteral("Apply the change to the ticked templates (Ctrl+Return)")
                                         : m.refusal()));
    overlay()->setMessage(m.processingMessage());
    overlay()->setCancellable(m.canCancelProcessing());
    // Activated last, so the overlay already has the current message and cancel setting when it
    // appears.
    overlay()->setActive(m.isProcessing());
}

#include "moc_TemplateCustomizationDialog.cpp"
