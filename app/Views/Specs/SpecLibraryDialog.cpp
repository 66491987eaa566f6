/*
 * Lays out the form for a new spec in the frame's body and footer and ties it to a
 * CreateSpecViewModel, which holds the state. Edits and clicks go to the model's setters; its
 * changed() signal runs sync(), which writes the state back into the controls, the template tiles
 * and the busy cover. The model therefore has to exist before the controls are wired, and the
 * controls before the first sync(). The template customisation sheet is a separate dialog, opened
 * on top and tracked by a guarded pointer.
 */
#include "SpecLibraryDialog.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/Announcer.h"

#include "BusyOverlay.h"
#include "SpecTileGrid.h"
#include "TemplateCustomizationDialog.h"

#include <Models/SpecCatalogue.h>
#include <Services/Icons.h>
#include <ViewModels/Specs/CreateSpecViewModel.h>

#include <QSignalBlocker>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SheetLabels::headline;

} // namespace

SpecLibraryDialog::SpecLibraryDialog(SpecDialogServices services, const QString &repositoryPath,
                                     OnCreateSpec onCreateSpec, QWidget *parent)
    : SpecDialogFrame(QStringLiteral("specLibraryDialog"), QStringLiteral("Create New Spec"), QSize(600, 700), parent)
    , m_services(std::move(services))
{
    // The parameter `services` has been moved from by now, so the setup is filled from m_services.
    CreateSpecViewModel::Setup setup;
    setup.repositoryPath = repositoryPath;
    setup.onCreateSpec = std::move(onCreateSpec);
    // done() ends the dialog directly. Closing it like a window would go through reject() and run
    // the cancel action again.
    setup.onClose = [this] { done(QDialog::Accepted); };
    setup.keyState = m_services.keyState;
    setup.client = m_services.client;
    setup.preferences = m_services.preferences;
    setup.clock = m_services.clock;
    setup.tracker = m_services.tracker;
    setup.dictation = m_services.dictation;
    setup.logger = m_services.logger;
    setup.prompter = m_services.prompter;
    m_model = std::make_unique<CreateSpecViewModel>(std::move(setup));
    CreateSpecViewModel *model = m_model.get();
    // In the order of Actions: close, cancel, confirm, appeared.
    connectActions({[model] { model->close(); }, [model] { model->cancel(); }, [model] { model->create(); },
                    [model] { model->appeared(); }});

    QWidget *body = this->body();
    QVBoxLayout *column = this->column();
    auto *nameSection = new QVBoxLayout;
    nameSection->setSpacing(8);
    nameSection->addWidget(headline(QStringLiteral("Spec Name"), body));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("specName"));
    m_name->setPlaceholderText(QStringLiteral("Enter spec name"));
    m_name->setAccessibleName(QStringLiteral("Spec Name"));
    nameSection->addWidget(m_name);
    column->addLayout(nameSection);

    auto *focusSection = new QVBoxLayout;
    focusSection->setSpacing(8);
    auto *focusRow = new QHBoxLayout;
    focusRow->addWidget(headline(QStringLiteral("Focus"), body));
    focusRow->addStretch(1);
    // Made before the Dictate button, which needs it, though it is laid out below. Creation order
    // also sets the Tab order, so the field comes before the button.
    m_focus = new QPlainTextEdit(body);
    m_dictate = dictationButton(m_model->dictation(), m_focus);
    focusRow->addWidget(m_dictate);
    focusSection->addLayout(focusRow);
    focusSection->addWidget(SheetLabels::secondary(QStringLiteral("What will be different after this prompt successfully completes?"), body));
    m_focus->setObjectName(QStringLiteral("specFocus"));
    m_focus->setAccessibleName(QStringLiteral("Focus"));
    m_focus->setMinimumHeight(80);
    m_focus->setMaximumHeight(120);
    // Tab would otherwise type a tab character and hold the keyboard in the field.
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
    // What Create will use, also before any card is picked (the default spec then).
    m_templateChoice = new QLabel(body);
    m_templateChoice->setObjectName(QStringLiteral("templateChoice"));
    m_templateChoice->setTextFormat(Qt::PlainText);
    templateSection->addWidget(m_templateChoice);
    m_pickers = new QStackedWidget(body);
    m_categories = new SpecTileGrid(120, 48, m_pickers);
    m_categories->setObjectName(QStringLiteral("categoryGrid"));
    QList<SpecTileGrid::Tile> categoryTiles;
    const QList<SpecCategory> &catalogue = SpecCatalogue::allCategories();
    // A category's tile id is its catalogue index as text: the fourth category gets "3", and a
    // click on it calls selectCategory(3).
    for (int i = 0; i < catalogue.size(); ++i)
        categoryTiles.append({QString::number(i), catalogue[i].name, catalogue[i].iconName});
    m_categories->setTiles(categoryTiles);
    // The model is the connection's context, so the connection ends with it. That matters at
    // destruction, where m_model goes before the child widgets do.
    connect(m_categories, &SpecTileGrid::tileClicked, m_model.get(),
            [this](const QString &id) { m_model->selectCategory(id.toInt()); });
    auto *templatesPage = new QWidget(m_pickers);
    auto *templatesColumn = new QVBoxLayout(templatesPage);
    templatesColumn->setContentsMargins(0, 0, 0, 0);
    templatesColumn->setSpacing(8);
    auto *back = new QPushButton(Icons::icon(QStringLiteral("chevron.left"), palette().color(QPalette::Highlight)),
                                 QStringLiteral("Back to Categories"), templatesPage);
    back->setObjectName(QStringLiteral("backToCategories"));
    m_back = back;
    connect(back, &QPushButton::clicked, m_model.get(), &CreateSpecViewModel::backToCategories);
    templatesColumn->addWidget(back, 0, Qt::AlignLeft);
    m_templates = new SpecTileGrid(100, 32, templatesPage);
    m_templates->setObjectName(QStringLiteral("templateGrid"));
    connect(m_templates, &SpecTileGrid::tileClicked, m_model.get(), &CreateSpecViewModel::selectTemplate);
    templatesColumn->addWidget(m_templates);
    // The page order is fixed by sync(): index 0 without a category, index 1 with one.
    m_pickers->addWidget(m_categories);
    m_pickers->addWidget(templatesPage);
    templateSection->addWidget(m_pickers);
    column->addLayout(templateSection);
    column->addStretch(1);

    QHBoxLayout *footer = this->footer();
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("creationOutcome"));
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setWordWrap(true);
    m_outcome->hide();
    // The footer holds Cancel at 0 and the frame's stretch at 1, so the outcome lands between
    // them. While it is hidden, the stretch alone keeps the other buttons to the right.
    footer->insertWidget(1, m_outcome, 1);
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

    // textEdited fires for the user's edits only, so the setText() in sync() is not sent back to
    // the model.
    connect(m_name, &QLineEdit::textEdited, m_model.get(), &CreateSpecViewModel::setSpecName);
    connect(m_focus, &QPlainTextEdit::textChanged, m_model.get(),
            [this] { m_model->setFocus(m_focus->toPlainText()); });
    connect(m_enhance, &QCheckBox::toggled, m_model.get(), &CreateSpecViewModel::setAIEnhance);
    connect(m_model.get(), &CreateSpecViewModel::changed, this, &SpecLibraryDialog::sync);
    // Fills the controls from the model's starting state, without waiting for a first changed().
    sync();
    m_name->setFocus();
}

SpecLibraryDialog::~SpecLibraryDialog()
{
    // As a child it would otherwise be deleted by the base class, after m_model and m_services are
    // gone. If the sheet has already been deleted, the pointer is null and nothing happens.
    delete m_customize.data();
}

void SpecLibraryDialog::showCustomizeTemplates()
{
    // One customisation sheet at a time, and none during a creation. m_customize turns null by
    // itself once the closed sheet is deleted, which lets it be opened again.
    if (m_customize || m_model->isCreatingSpec())
        return;
    auto *dialog = new TemplateCustomizationDialog(m_services, m_model->repositoryPath(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_customize = dialog;
    // open() returns at once, so changed() keeps updating this sheet while the other one is up.
    dialog->open();
}

// Brings every control it handles in line with the model. It runs on each changed(), so the steps
// that would disturb the user compare first and act only on a real difference.
void SpecLibraryDialog::sync()
{
    const CreateSpecViewModel &m = *m_model;
    // setText() moves the cursor to the end, which would break typing in the middle of the name.
    if (m_name->text() != m.specName())
        m_name->setText(m.specName());
    {
        // Only the user's toggle goes back to the model.
        const QSignalBlocker quiet(m_enhance);
        m_enhance->setChecked(m.aiEnhance());
    }

    showDictation(m.dictation(), m_dictate, m_focus);

    const std::optional<int> category = m.selectedCategory();
    m_pickers->setCurrentIndex(category ? 1 : 0);
    // Tiles are rebuilt only for another category, since new ones would destroy the tile that has
    // the focus. m_shownCategory survives a trip back: opening 2, going back and opening 2 again
    // keeps the tiles, while opening 3 replaces them. The index must be valid in the catalogue.
    if (category && *category != m_shownCategory) {
        m_shownCategory = *category;
        QList<SpecTileGrid::Tile> tiles;
        // The id is templateName, not the displayed name: selectTemplate() receives it, and the
        // template key is compared with it below.
        for (const SpecTemplate &t : SpecCatalogue::allCategories()[*category].templates)
            tiles.append({t.templateName, t.name, t.iconName});
        m_templates->setTiles(tiles);
        // Tiles made now would join the Tab order after Create: they belong before it.
        QWidget *previous = m_back;
        // Links each tile behind the one before. With tiles A and B the order becomes Back, A, B,
        // Customize, Create; with no tiles, Customize follows Back directly.
        for (const SpecTileGrid::Tile &tile : std::as_const(tiles)) {
            QWidget::setTabOrder(previous, m_templates->tileButton(tile.id));
            previous = m_templates->tileButton(tile.id);
        }
        QWidget::setTabOrder(previous, m_customizeButton);
        QWidget::setTabOrder(m_customizeButton, m_create);
    }
    // Create without a pick makes the default spec: that choice shows as picked, in its
    // category and among the templates.
    const QString key = m.templateKey();
    m_templates->setChosen(key);
    const auto picked = SpecCatalogue::find(key);
    // The position in the catalogue gives the same id the category tile was made with. If the key
    // is not found, no category tile shows as chosen.
    m_categories->setChosen(
        picked ? QString::number(SpecCatalogue::allCategories().indexOf(picked->first)) : QString());
    m_templateChoice->setText(picked ? QStringLiteral("Template: %1 (%2)").arg(picked->second.name, picked->first.name)
                                     : QStringLiteral("Template: Default Spec, used until a template is picked"));

    const bool busy = m.isCreatingSpec();
    // The footer's Cancel lies under the cover during a creation; the cover's own Cancel, offered
    // only when the model allows it, takes its place.
    cancelButton()->setEnabled(!busy);
    m_customizeButton->setEnabled(!busy);
    m_create->setEnabled(m.canCreate());
    overlay()->setMessage(m.creationProgress(), m.creationDetail().isEmpty() ? QStringLiteral("Please wait...")
                                                                             : m.creationDetail());
    // Set before setActive(), so that a cover that comes up with a Cancel gives it the focus at
    // once.
    overlay()->setCancellable(m.canCancelCreation());
    overlay()->setActive(busy);
    // The label keeps the last outcome shown, so other changes do not announce it again. An
    // outcome that becomes empty only hides the label.
    if (m_outcome->text() != m.creationOutcome()) {
        m_outcome->setText(m.creationOutcome());
        m_outcome->setVisible(!m.creationOutcome().isEmpty());
        if (!m.creationOutcome().isEmpty()) {
            // Comes after the cover is updated and Create is enabled or disabled above: a disabled
            // button takes no focus, and hiding the cover can move it.
            m_create->setFocus(Qt::OtherFocusReason);
            Announcer::announce(this, m.creationOutcome());
        }
    }
}

#include "moc_SpecLibraryDialog.cpp"
