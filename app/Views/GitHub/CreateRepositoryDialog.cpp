/*
 * Shows the form for a new GitHub repository and mirrors a view model. Edits go from the widgets
 * into the model through its setters. The model answers with changed(), on which sync() redraws
 * whatever depends on its state, so the handlers here do not update widgets themselves. created()
 * closes the dialog as accepted, while failed() raises an alert and leaves it open for another
 * attempt. Both the model and the prompter are held by reference and must outlive the dialog.
 */
#include "CreateRepositoryDialog.h"

#include <Views/FixedRichText.h>

#include "Services/Prompter.h"
#include "ViewModels/GitHub/CreateRepositoryViewModel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets, seeds the check boxes from the model, then connects signals, and calls
// sync() last. sync() touches nearly all the member widgets, so it may only run once they exist.
CreateRepositoryDialog::CreateRepositoryDialog(CreateRepositoryViewModel &model, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setObjectName(QStringLiteral("createRepositoryDialog"));
    setWindowTitle(QStringLiteral("Create New Repository"));
    resize(500, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto *title = FixedRichText::label(QStringLiteral("<b style='font-size:16pt'>Create New Repository</b><br>"
                                            "Create a new GitHub repository"),
                             this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *details = new QGroupBox(QStringLiteral("Repository Details"), this);
    auto *detailsForm = new QVBoxLayout(details);
    m_name = new QLineEdit(details);
    m_name->setObjectName(QStringLiteral("repositoryName"));
    m_name->setPlaceholderText(QStringLiteral("Repository Name"));
    m_name->setAccessibleName(QStringLiteral("Repository Name"));
    m_name->setToolTip(QStringLiteral("The name of your new repository"));
    m_description = new QLineEdit(details);
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setToolTip(QStringLiteral("A short description of your repository"));
    m_private = new QCheckBox(QStringLiteral("Private Repository"), details);
    // Seeded before toggled() is connected below, so the initial value is not written back into
    // the model. sync() does not refresh this box, so a later change made in the model alone would
    // not show here.
    m_private->setChecked(model.isPrivate());
    m_private->setToolTip(QStringLiteral(
        "Private repositories are only visible to you and people you explicitly share access with"));
    detailsForm->addWidget(m_name);
    detailsForm->addWidget(m_description);
    detailsForm->addWidget(m_private);
    layout->addWidget(details);

    auto *local = new QGroupBox(QStringLiteral("Local Setup"), this);
    auto *localForm = new QVBoxLayout(local);
    m_localCopy = new QCheckBox(QStringLiteral("Create local copy"), local);
    m_localCopy->setChecked(model.createLocalCopy());
    m_localCopy->setToolTip(QStringLiteral("Clone the repository to your local machine after creation"));
    localForm->addWidget(m_localCopy);
    // Holds the path row and the open-after box in one widget, so that sync() can show or hide
    // both with a single call when the local copy is switched on or off.
    m_localSection = new QWidget(local);
    auto *section = new QVBoxLayout(m_localSection);
    section->setContentsMargins(0, 0, 0, 0);
    auto *pathRow = new QHBoxLayout;
    m_localPath = new QLineEdit(m_localSection);
    m_localPath->setObjectName(QStringLiteral("localPath"));
    // Read-only because the path has a single way in: Choose asks the model, and sync() copies the
    // model's localPath() back into this field. Typed text would never reach the model.
    m_localPath->setReadOnly(true);
    m_localPath->setAccessibleName(QStringLiteral("Local folder"));
    auto *choose = new QPushButton(QStringLiteral("Choose..."), m_localSection);
    pathRow->addWidget(m_localPath, 1);
    pathRow->addWidget(choose);
    section->addLayout(pathRow);
    m_openAfter = new QCheckBox(QStringLiteral("Open after creation"), m_localSection);
    m_openAfter->setChecked(model.openAfterCreation());
    m_openAfter->setToolTip(QStringLiteral("Open the repository in ZeltoWorks after creation"));
    section->addWidget(m_openAfter);
    localForm->addWidget(m_localSection);
    layout->addWidget(local);

    m_error = new QLabel(this);
    // Plain text keeps a message that happens to contain tags from being rendered as markup; a
    // QLabel otherwise guesses the format from its content.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("createError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d0312d"));
    layout->addWidget(m_error);
    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    // Disabled only for the greyed look; the label takes no input.
    m_progress->setEnabled(false);
    layout->addWidget(m_progress);
    // Without an account the button stays disabled; say why instead of leaving the user guessing.
    m_signInHint = new QLabel(QStringLiteral("Sign in to GitHub to create a repository."), this);
    m_signInHint->setEnabled(false);
    layout->addWidget(m_signInHint);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton *cancel = m_cancel;
    m_create = new QPushButton(QStringLiteral("Create Repository"), this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    // textEdited fires for typing only, not for setText(), so filling a field from code would not
    // reach the model.
    connect(m_name, &QLineEdit::textEdited, &m_model, &CreateRepositoryViewModel::setName);
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setDescription(text); });
    connect(m_private, &QCheckBox::toggled, this, [this](bool on) { m_model.setPrivate(on); });
    connect(m_localCopy, &QCheckBox::toggled, &m_model, &CreateRepositoryViewModel::setCreateLocalCopy);
    connect(m_openAfter, &QCheckBox::toggled, this, [this](bool on) { m_model.setOpenAfterCreation(on); });
    connect(choose, &QPushButton::clicked, this, [this] { m_model.askForFolder(m_prompter); });
    // The pointer names QDialog::reject, but the call is virtual and lands in the override below,
    // so the button also cancels the model's work.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // One button with two jobs. It tests the same isCreatedOnGitHub() that sync() uses for the
    // label, so the action matches the text: "Clone Again" never sends a second create request.
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_model.isCreatedOnGitHub())
            m_model.cloneAgain();
        else
            m_model.create();
    });
    connect(&m_model, &CreateRepositoryViewModel::changed, this, &CreateRepositoryDialog::sync);
    // Accepting does not pass through reject(), so a finished creation is not followed by a
    // cancel() on the model.
    connect(&m_model, &CreateRepositoryViewModel::created, this, [this] { accept(); });
    // An empty message gets a general text so that the alert is never blank. The dialog stays
    // open, and sync() decides which buttons still apply.
    connect(&m_model, &CreateRepositoryViewModel::failed, this, [this](const QString &message) {
        m_prompter.alert(QStringLiteral("Error"), message.isEmpty() ? QStringLiteral("An unknown error occurred") : message,
                         {QStringLiteral("OK")}, Prompter::Style::Warning);
    });
    sync();
}

// QDialog routes Escape and the window's close button here too. The model is told to cancel first,
// while the dialog is still open, and only then does the base class finish the dialog.
void CreateRepositoryDialog::reject()
{
    m_model.cancel();
    QDialog::reject();
}

// Recomputes the dependent widgets from the model on each changed() signal. It keeps no state of
// its own, so it can run any number of times and in any state of the model.
void CreateRepositoryDialog::sync()
{
    m_localPath->setText(m_model.localPath());
    m_localSection->setVisible(m_model.createLocalCopy());
    m_error->setText(m_model.errorMessage());
    // Hidden rather than left blank, since an empty label would still take its line and the
    // layout's spacing.
    m_error->setVisible(!m_model.errorMessage().isEmpty());
    m_progress->setText(m_model.progress());
    m_progress->setVisible(m_model.isCreating());
    // Once GitHub made the repository, only what can follow is offered: cloning it again (when
    // its address may be followed) or closing. Create is never pressed twice for one name.
    const bool created = m_model.isCreatedOnGitHub();
    // The casts give the braced list a single element type; without them the mix of line edits and
    // check boxes would not compile. The four inputs lock once the repository exists, because
    // changing them could no longer affect it.
    for (QWidget *detail : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_description),
                            static_cast<QWidget *>(m_private), static_cast<QWidget *>(m_localCopy)})
        detail->setEnabled(!created);
    m_create->setText(created ? QStringLiteral("Clone Again") : QStringLiteral("Create Repository"));
    // Example: the repository exists, its clone is running and canCloneAgain() is false. The
    // button stays visible but disabled. If the run ends with canCloneAgain() still false, the
    // button disappears and the other one reads "Close".
    m_create->setVisible(!created || m_model.canCloneAgain() || m_model.isCreating());
    m_create->setEnabled(created ? m_model.canCloneAgain() : m_model.canCreate());
    m_cancel->setText(created && !m_model.isCreating() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    if (created && !m_create->isVisible())
        m_cancel->setDefault(true);
    // The name is trimmed first, so an untouched field or one holding only spaces shows no hint.
    // The hint also stays away while a creation runs and after the repository exists.
    m_signInHint->setVisible(!created && !m_model.canCreate() && !m_model.isCreating()
                             && !m_model.name().trimmed().isEmpty());
}

#include "moc_CreateRepositoryDialog.cpp"
