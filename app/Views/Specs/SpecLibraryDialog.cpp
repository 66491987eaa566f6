#include "SpecLibraryDialog.h"
#include "Views/Common/SheetLabels.h"

#include "BusyOverlay.h"
#include "SpecTileGrid.h"
#include "TemplateCustomizationDialog.h"

#include <Models/SpecCatalogue.h>
#include <Services/Icons.h>
#include <ViewModels/Specs/CreateSpecViewModel.h>
#include <Views/Common/Dividers.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SheetLabels::headline;

QLabel *caption(const QString &text, QWidget *parent)
{
    return SheetLabels::secondary(text, parent, 0.85);
}

} // namespace

SpecLibraryDialog::SpecLibraryDialog(SpecDialogServices services, const QString &repositoryPath,
                                     OnCreateSpec onCreateSpec, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("specLibraryDialog"));
    setWindowTitle(QStringLiteral("Create New Spec"));
    setFixedSize(600, 700);

    CreateSpecViewModel::Setup setup;
    setup.repositoryPath = repositoryPath;
    setup.onCreateSpec = std::move(onCreateSpec);
    setup.onClose = [this] { done(QDialog::Accepted); };
    setup.hasAPIKey = m_services.hasAPIKey;
    setup.client = m_services.client;
    setup.preferences = m_services.preferences;
    setup.clock = m_services.clock;
    setup.tracker = m_services.tracker;
    setup.dictation = m_services.dictation;
    setup.logger = m_services.logger;
    m_model = std::make_unique<CreateSpecViewModel>(std::move(setup));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Create New Spec"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText), 22));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, m_model.get(), &CreateSpecViewModel::close);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(horizontalDivider(this));

    // Body.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);

    auto *nameSection = new QVBoxLayout;
    nameSection->setSpacing(8);
    nameSection->addWidget(headline(QStringLiteral("Spec Name"), body));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("specName"));
    m_name->setPlaceholderText(QStringLiteral("Enter spec name"));
    nameSection->addWidget(m_name);
    column->addLayout(nameSection);

    auto *focusSection = new QVBoxLayout;
    focusSection->setSpacing(8);
    auto *focusRow = new QHBoxLayout;
    focusRow->addWidget(headline(QStringLiteral("Focus"), body));
    focusRow->addStretch(1);
    m_dictate = new QPushButton(body);
    m_dictate->setObjectName(QStringLiteral("dictationButton"));
    focusRow->addWidget(m_dictate);
    focusSection->addLayout(focusRow);
    focusSection->addWidget(caption(QStringLiteral("What will be different after this prompt successfully completes?"), body));
    m_focus = new QPlainTextEdit(body);
    m_focus->setObjectName(QStringLiteral("specFocus"));
    m_focus->setMinimumHeight(80);
    m_focus->setMaximumHeight(120);
    m_focus->setTabChangesFocus(true);
    focusSection->addWidget(m_focus);
    m_enhance = new QCheckBox(QStringLiteral("AI Enhance during creation"), body);
    m_enhance->setObjectName(QStringLiteral("aiEnhanceToggle"));
    m_enhance->setToolTip(QStringLiteral("Let AI add work items and complete the document based on the focus"));
    focusSection->addWidget(m_enhance);
    column->addLayout(focusSection);

    auto *templateSection = new QVBoxLayout;
    templateSection->setSpacing(12);
    templateSection->addWidget(headline(QStringLiteral("Select Template"), body));
    m_pickers = new QStackedWidget(body);
    m_categories = new SpecTileGrid(120, 48, m_pickers);
    m_categories->setObjectName(QStringLiteral("categoryGrid"));
    QList<SpecTileGrid::Tile> categoryTiles;
    const QList<SpecCategory> &catalogue = SpecCatalogue::allCategories();
    for (int i = 0; i < catalogue.size(); ++i)
        categoryTiles.append({QString::number(i), catalogue[i].name, catalogue[i].iconName});
    m_categories->setTiles(categoryTiles);
    connect(m_categories, &SpecTileGrid::tileClicked, m_model.get(),
            [this](const QString &id) { m_model->selectCategory(id.toInt()); });
    auto *templatesPage = new QWidget(m_pickers);
    auto *templatesColumn = new QVBoxLayout(templatesPage);
    templatesColumn->setContentsMargins(0, 0, 0, 0);
    templatesColumn->setSpacing(8);
    auto *back = new QPushButton(Icons::icon(QStringLiteral("chevron.left"), palette().color(QPalette::Highlight)),
                                 QStringLiteral("Back to Categories"), templatesPage);
    back->setObjectName(QStringLiteral("backToCategories"));
    connect(back, &QPushButton::clicked, m_model.get(), &CreateSpecViewModel::backToCategories);
    templatesColumn->addWidget(back, 0, Qt::AlignLeft);
    m_templates = new SpecTileGrid(100, 32, templatesPage);
    m_templates->setObjectName(QStringLiteral("templateGrid"));
    connect(m_templates, &SpecTileGrid::tileClicked, m_model.get(), &CreateSpecViewModel::selectTemplate);
    templatesColumn->addWidget(m_templates);
    m_pickers->addWidget(m_categories);
    m_pickers->addWidget(templatesPage);
    templateSection->addWidget(m_pickers);
    column->addLayout(templateSection);
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    layout->addWidget(horizontalDivider(this));

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, m_model.get(), &CreateSpecViewModel::cancel);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_customizeButton = new QPushButton(QStringLiteral("Customize Templates..."), this);
    m_customizeButton->setObjectName(QStringLiteral("customizeTemplatesButton"));
    m_customizeButton->setAutoDefault(false);
    connect(m_customizeButton, &QPushButton::clicked, this, &SpecLibraryDialog::showCustomizeTemplates);
    footer->addWidget(m_customizeButton);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setAutoDefault(false);
    m_create->setToolTip(QStringLiteral("Create the spec and its plan (Ctrl+Return)"));
    connect(m_create, &QPushButton::clicked, m_model.get(), &CreateSpecViewModel::create);
    footer->addWidget(m_create);
    layout->addLayout(footer);

    auto *createKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(createKey, &QShortcut::activated, m_model.get(), &CreateSpecViewModel::create);
    auto *cancelKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, m_model.get(), &CreateSpecViewModel::cancel);

    m_overlay = new BusyOverlay(this);

    connect(m_name, &QLineEdit::textEdited, m_model.get(), &CreateSpecViewModel::setSpecName);
    connect(m_focus, &QPlainTextEdit::textChanged, m_model.get(),
            [this] { m_model->setFocus(m_focus->toPlainText()); });
    connect(m_enhance, &QCheckBox::clicked, m_model.get(), &CreateSpecViewModel::setAIEnhance);
    connect(m_dictate, &QPushButton::clicked, m_model.get(), &CreateSpecViewModel::toggleDictation);
    connect(m_model.get(), &CreateSpecViewModel::focusFieldRequested, m_focus, [this] { m_focus->setFocus(); });
    connect(m_model.get(), &CreateSpecViewModel::changed, this, &SpecLibraryDialog::sync);
    sync();
    m_name->setFocus();
}

SpecLibraryDialog::~SpecLibraryDialog()
{
    delete m_customize.data();
}

void SpecLibraryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->appeared();
    }
}

void SpecLibraryDialog::reject()
{
    // Escape and the window's close button act as Cancel: they stop a dictation first, and do
    // nothing while the spec is being created.
    m_model->cancel();
}

void SpecLibraryDialog::showCustomizeTemplates()
{
    if (m_customize || m_model->isCreatingSpec())
        return;
    auto *dialog = new TemplateCustomizationDialog(m_services, m_model->repositoryPath(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_customize = dialog;
    dialog->open();
}

void SpecLibraryDialog::sync()
{
    const CreateSpecViewModel &m = *m_model;
    if (m_name->text() != m.specName())
        m_name->setText(m.specName());
    m_enhance->setChecked(m.aiEnhance());

    const bool dictating = m.isDictating();
    const QColor micColour = dictating ? QColor(Qt::red)
        : m.isDictationEnabled()       ? palette().color(QPalette::WindowText)
                                       : palette().color(QPalette::PlaceholderText);
    m_dictate->setIcon(Icons::icon(dictating ? QStringLiteral("mic.circle.fill") : QStringLiteral("mic.fill"), micColour));
    m_dictate->setText(dictating ? QStringLiteral("Stop") : QStringLiteral("Dictate"));
    m_dictate->setEnabled(m.isDictationEnabled());
    m_dictate->setToolTip(m.dictationHelpText());
    m_focus->setStyleSheet(dictating ? QStringLiteral("QPlainTextEdit { border: 2px solid rgba(255,0,0,128); border-radius: 6px; }")
                                     : QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128,128,128,51); border-radius: 6px; }"));

    const std::optional<int> category = m.selectedCategory();
    m_pickers->setCurrentIndex(category ? 1 : 0);
    if (category && *category != m_shownCategory) {
        m_shownCategory = *category;
        QList<SpecTileGrid::Tile> tiles;
        for (const SpecTemplate &t : SpecCatalogue::allCategories()[*category].templates)
            tiles.append({t.templateName, t.name, t.iconName});
        m_templates->setTiles(tiles);
    }
    m_templates->setChosen(m.selectedTemplate().value_or(QString()));

    const bool busy = m.isCreatingSpec();
    m_cancel->setEnabled(!busy);
    m_customizeButton->setEnabled(!busy);
    m_create->setEnabled(m.canCreate());
    m_overlay->setMessage(m.creationProgress(), m.creationDetail().isEmpty() ? QStringLiteral("Please wait...")
                                                                             : m.creationDetail());
    m_overlay->setActive(busy);
}
