#include "CommitDialog.h"

#include "Extensions/PlainToolTip.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/Dividers.h"

#include "CheckboxToggleStyle.h"
#include "Views/Common/ElidedLabel.h"
#include <Services/Icons.h>

#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SheetLabels::headline;

CheckboxToggleStyle *checkboxStyle()
{
    static CheckboxToggleStyle *style = new CheckboxToggleStyle;
    return style;
}

} // namespace

CommitDialog::CommitDialog(MainWindowViewModel &window, const AppServices &services, CommitMessageGenerator *generator,
                           QWidget *parent)
    : QDialog(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("commitDialog"));
    setWindowTitle(QStringLiteral("Commit Changes"));
    setFixedSize(600, 500);

    CommitDialogViewModel::Setup setup;
    // Every change git reports, whichever view the sidebar shows: a deletion or a hidden file
    // the tree cannot show is still committed only when it is ticked here.
    for (const FileItem &change : window.repositoryViewModel().changedFiles()) {
        setup.modifiedFiles.append(change.url);
        if (change.fileStatus)
            setup.statusOf.insert(change.url, *change.fileStatus);
    }
    const QSet<QString> chosen = window.repositoryViewModel().selectedFilesForCommit();
    setup.selectedFilesForCommit = chosen;
    setup.repositoryPath = window.repositoryPath();
    // The renames the status paired, so a renamed row names where it came from.
    if (const std::shared_ptr<Repository> repository = window.repositoryViewModel().repository())
        setup.renamedFrom = repository->knownRenames().value_or(RenameOrigins{});
    setup.message = {[&window] { return window.commitMessage(); },
                     [&window](const QString &m) { window.setCommitMessage(m); }};
    setup.onCommit = [&window](const QStringList &files) { window.performCommit(files); };
    setup.onClose = [&window] { window.setShowingCommitDialog(false); };
    setup.generator = generator;
    m_model = std::make_unique<CommitDialogViewModel>(std::move(setup), services);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("checkmark.circle.fill")).pixmap(22, 22));
    auto *title = new QLabel(QStringLiteral("Commit Changes"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill")));
    closeButton->setAutoRaise(true);
    closeButton->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton, &QToolButton::clicked, this, &CommitDialog::reject);
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(closeButton);
    column->addLayout(header);
    column->addWidget(horizontalDivider(this));

    // Message section.
    auto *messageSection = new QVBoxLayout;
    messageSection->setContentsMargins(12, 12, 12, 12);
    messageSection->setSpacing(8);
    auto *messageRow = new QHBoxLayout;
    messageRow->addWidget(headline(QStringLiteral("Commit Message"), this));
    messageRow->addStretch(1);
    m_generate = new QPushButton(Icons::icon(QStringLiteral("sparkles")), QStringLiteral("Generate"), this);
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_generate->setAutoDefault(false);
    connect(m_generate, &QPushButton::clicked, m_model.get(), &CommitDialogViewModel::generateCommitMessage);
    m_spinner = new QLabel(QStringLiteral("…"), this);
    m_spinner->setObjectName(QStringLiteral("generationSpinner"));
    m_spinner->setFixedSize(16, 16);
    messageRow->addWidget(m_generate);
    messageRow->addWidget(m_spinner);
    messageSection->addLayout(messageRow);

    m_notes = new QWidget(this);
    auto *notesLayout = new QVBoxLayout(m_notes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(SheetLabels::secondary(QStringLiteral("Personal Notes:"), m_notes, 0.85, false));
    m_notesField = new QLineEdit(m_notes);
    m_notesField->setObjectName(QStringLiteral("notesField"));
    m_notesField->setPlaceholderText(QStringLiteral("Add your personal notes here..."));
    m_notesField->setFont(mono);
    connect(m_notesField, &QLineEdit::textEdited, m_model.get(), &CommitDialogViewModel::setPersonalNotes);
    notesLayout->addWidget(m_notesField);
    notesLayout->addWidget(horizontalDivider(m_notes));
    messageSection->addWidget(m_notes);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("messageEditor"));
    m_message->setFont(mono);
    m_message->setMinimumHeight(100);
    m_message->setMaximumHeight(150);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { m_model->setMessage(m_message->toPlainText()); });
    messageSection->addWidget(m_message);
    m_analyzing = SheetLabels::secondary(QStringLiteral("Analyzing changes with AI..."), this, 0.85, false);
    messageSection->addWidget(m_analyzing);
    column->addLayout(messageSection);
    column->addWidget(horizontalDivider(this));

    // File list.
    auto *filesSection = new QVBoxLayout;
    filesSection->setContentsMargins(12, 12, 12, 12);
    filesSection->setSpacing(8);
    auto *filesRow = new QHBoxLayout;
    filesRow->addWidget(headline(QStringLiteral("Files to Commit"), this));
    filesRow->addStretch(1);
    m_count = SheetLabels::secondary(QString(), this, 0.85, false);
    m_count->setObjectName(QStringLiteral("selectionCount"));
    filesRow->addWidget(m_count);
    filesSection->addLayout(filesRow);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fileList"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(4);
    for (const QString &file : m_model->modifiedFiles()) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(6, 2, 6, 2);
        auto *box = new QCheckBox(list);
        box->setStyle(checkboxStyle());
        box->setProperty("file", file);
        box->setAccessibleName(file);
        connect(box, &QCheckBox::toggled, m_model.get(), [this, file](bool on) { m_model->setChecked(file, on); });
        m_rows.append(box);
        auto *fileIcon = new QLabel(list);
        fileIcon->setPixmap(Icons::icon(QStringLiteral("doc.text.fill")).pixmap(12, 12));
        auto *name = new ElidedLabel(1, Qt::ElideMiddle, list);
        name->setFont(mono);
        name->setFullText(m_model->rowPath(file));
        name->setToolTip(plainToolTip(file));
        auto *kind = SheetLabels::secondary(m_model->rowKind(file), list, 0.85, false);
        kind->setObjectName(QStringLiteral("changeKind"));
        row->addWidget(box);
        row->addWidget(fileIcon);
        row->addWidget(name, 1);
        row->addWidget(kind);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    filesSection->addWidget(scroll);
    column->addLayout(filesSection);
    column->addStretch(1);
    column->addWidget(horizontalDivider(this));

    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &CommitDialog::reject);
    auto *cancelShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelShortcut, &QShortcut::activated, this, &CommitDialog::reject);
    m_commit = new QPushButton(QStringLiteral("Commit"), this);
    m_commit->setObjectName(QStringLiteral("commitButton"));
    m_commit->setDefault(true);
    connect(m_commit, &QPushButton::clicked, m_model.get(), &CommitDialogViewModel::commit);
    auto *commitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(commitShortcut, &QShortcut::activated, this, [this] {
        if (m_commit->isEnabled())
            m_model->commit();
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_commit);
    column->addLayout(buttons);

    connect(m_model.get(), &CommitDialogViewModel::changed, this, &CommitDialog::sync);
    connect(&window, &MainWindowViewModel::commitMessageChanged, this, &CommitDialog::sync);
    connect(&window, &MainWindowViewModel::busyChanged, this, &CommitDialog::sync);
    sync();
}

CommitDialog::~CommitDialog() = default;

void CommitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->appeared();
    }
}

void CommitDialog::reject()
{
    m_model->close();
    QDialog::reject();
}

void CommitDialog::sync()
{
    const QString message = m_model->message();
    if (m_message->toPlainText() != message) {
        const QSignalBlocker block(m_message);
        m_message->setPlainText(message);
        m_message->moveCursor(QTextCursor::End);
    }
    const bool generating = m_model->isGenerating();
    m_generate->setVisible(m_model->generateVisible());
    m_spinner->setVisible(generating);
    m_analyzing->setVisible(generating);
    m_notes->setVisible(m_model->notesVisible());
    if (m_notesField->text() != m_model->personalNotes())
        m_notesField->setText(m_model->personalNotes());
    for (QCheckBox *box : std::as_const(m_rows)) {
        const QSignalBlocker block(box);
        box->setChecked(m_model->isChecked(box->property("file").toString()));
    }
    m_count->setText(m_model->countText());
    m_commit->setEnabled(m_model->canCommit() && !m_window.isCommitting());
}
