#include "CommitDialog.h"

#include "Extensions/PlainToolTip.h"
#include "Views/Common/ItemRowsAccessible.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/Dividers.h"

#include <Services/Icons.h>

#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/MainWindow/CommitFileRows.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/WindowGitActions.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeView>
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SheetLabels::headline;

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
    const std::shared_ptr<const RepositorySnapshot> shown = window.repositoryViewModel().snapshot();
    for (const FileItem &change : shown->changedFiles) {
        setup.modifiedFiles.append(change.url());
        if (change.fileStatus)
            setup.statusOf.insert(change.url(), *change.fileStatus);
        if (change.hiddenFromStatus != HiddenFromStatus::no)
            setup.hiddenOf.insert(change.url(), change.hiddenFromStatus);
    }
    const QSet<QString> chosen = window.repositoryViewModel().selectedFilesForCommit();
    setup.selectedFilesForCommit = chosen;
    setup.repositoryPath = window.repositoryPath();
    // The renames the status paired, so a renamed row names where it came from.
    setup.renamedFrom = window.repositoryViewModel().knownRenames();
    setup.message = {[&window] { return window.commitMessage(); },
                     [&window](const QString &m) { window.setCommitMessage(m); }};
    // The rows are every change of a status read as the dialog opened, so git need not be asked
    // again whether the ticked files are all of them.
    setup.onCommit = [&window](const QStringList &files, bool everyRow) {
        window.performCommit(files, everyRow ? CommitCoverage::every : CommitCoverage::some);
    };
    setup.onClose = [&window] { window.setShowingCommitDialog(false); };
    setup.onCancelCommit = [&window] { window.cancelCommit(); };
    setup.generator = generator;
    setup.operation = shown->operation;
    setup.repository = window.repositoryViewModel().repository();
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
    // A click closes; the keyboard closes with Escape. Focus here would let the first space
    // typed for the message close the dialog.
    closeButton->setFocusPolicy(Qt::NoFocus);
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
    m_stopGenerating = new QPushButton(QStringLiteral("Stop"), this);
    m_stopGenerating->setObjectName(QStringLiteral("stopGeneratingButton"));
    m_stopGenerating->setAutoDefault(false);
    m_stopGenerating->setToolTip(QStringLiteral("Stop generating the commit message"));
    connect(m_stopGenerating, &QPushButton::clicked, m_model.get(), &CommitDialogViewModel::cancelGeneration);
    messageRow->addWidget(m_generate);
    messageRow->addWidget(m_spinner);
    messageRow->addWidget(m_stopGenerating);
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
    m_message->setAccessibleName(QStringLiteral("Commit message"));
    m_message->setFont(mono);
    m_message->setMinimumHeight(100);
    m_message->setMaximumHeight(150);
    // A commit message has no use for tab characters: Tab moves on to the files and buttons.
    m_message->setTabChangesFocus(true);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { m_model->setMessage(m_message->toPlainText()); });
    messageSection->addWidget(m_message);
    // A reply that came after the message was edited is offered, never put over the edits.
    m_offer = new QWidget(this);
    m_offer->setObjectName(QStringLiteral("generatedOffer"));
    auto *offerRow = new QHBoxLayout(m_offer);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->addWidget(SheetLabels::secondary(
        QStringLiteral("A generated message is ready. Your edits were kept."), m_offer, 0.85, true), 1);
    auto *useOffer = new QPushButton(QStringLiteral("Use Generated Message"), m_offer);
    useOffer->setObjectName(QStringLiteral("useGeneratedMessageButton"));
    useOffer->setAutoDefault(false);
    connect(useOffer, &QPushButton::clicked, m_model.get(), &CommitDialogViewModel::useOfferedMessage);
    auto *dismissOffer = new QPushButton(QStringLiteral("Keep Mine"), m_offer);
    dismissOffer->setObjectName(QStringLiteral("keepTypedMessageButton"));
    dismissOffer->setAutoDefault(false);
    connect(dismissOffer, &QPushButton::clicked, m_model.get(), &CommitDialogViewModel::dismissOfferedMessage);
    offerRow->addWidget(useOffer);
    offerRow->addWidget(dismissOffer);
    m_offer->setVisible(false);
    messageSection->addWidget(m_offer);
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
    m_operation = SheetLabels::secondary(m_model->operationNotice(), this, 0.85, true);
    m_operation->setObjectName(QStringLiteral("operationNotice"));
    m_operation->setTextFormat(Qt::PlainText);
    m_operation->setVisible(!m_model->operationNotice().isEmpty());
    filesSection->addWidget(m_operation);
    // A model over the view model's rows, nothing made per row: twenty thousand changed files
    // open, tick and close as fast as twenty.
    m_rows = new CommitFileRows(*m_model, Icons::icon(QStringLiteral("doc.text.fill")),
                                palette().brush(QPalette::PlaceholderText), this);
    m_list = new QTreeView(this);
    ItemRowsAccessible::install(m_list);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setAccessibleName(QStringLiteral("Files to commit"));
    m_list->setModel(m_rows);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMaximumHeight(200);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Sized from the few distinct labels and buttons in buildRows: asking the view to fit its
    // contents lays out the text of a thousand rows each time the rows change.
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_list->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_list->setFont(mono);
    m_list->setTextElideMode(Qt::ElideMiddle);
    filesSection->addWidget(m_list);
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

    m_cancel = cancel;
    buildRows();
    // The list the window shows may be older than a commit or reset made outside: the dialog
    // reads the status again, and Commit waits for it.
    RepositoryViewModel &repository = window.repositoryViewModel();
    if (repository.hasRepository()) {
        m_model->markRowsStale();
        const auto takeRows = [this, &repository] {
            QStringList files;
            QHash<QString, FileStatus> statusOf;
            QHash<QString, HiddenFromStatus> hiddenOf;
            const std::shared_ptr<const RepositorySnapshot> shown = repository.snapshot();
            for (const FileItem &change : shown->changedFiles) {
                files.append(change.url());
                if (change.fileStatus)
                    statusOf.insert(change.url(), *change.fileStatus);
                if (change.hiddenFromStatus != HiddenFromStatus::no)
                    hiddenOf.insert(change.url(), change.hiddenFromStatus);
            }
            m_model->setRows(files, statusOf, repository.knownRenames(), shown->operation, hiddenOf);
        };
        // While the commit runs, git rewrites the index and the watcher refreshes: the rows the
        // commit was started with stay, and what the refreshes found is shown once it ended.
        connect(&repository, &RepositoryViewModel::snapshotChanged, this,
                [this, takeRows, &repository](RepositorySnapshot::Parts parts) {
                    // New changes, or the refresh over without any (it failed): the rows are current.
                    const bool ended = parts & RepositorySnapshot::activityPart && !repository.snapshot()->isRefreshing;
                    if (!(parts & RepositorySnapshot::changesPart) && !ended)
                        return;
                    m_rowsWaiting = m_window.isCommitting();
                    if (!m_rowsWaiting)
                        takeRows();
                });
        connect(&window.gitActions(), &WindowGitActions::busyChanged, this, [this, takeRows] {
            if (m_rowsWaiting && !m_window.isCommitting()) {
                m_rowsWaiting = false;
                takeRows();
            }
        });
        repository.refresh();
    }
    connect(m_model.get(), &CommitDialogViewModel::rowsChanged, this, &CommitDialog::buildRows);
    connect(m_model.get(), &CommitDialogViewModel::changed, this, &CommitDialog::sync);
    connect(m_model.get(), &CommitDialogViewModel::generatedPlaced, this, [this] {
        // A message that arrives while the user is in the field is theirs to take or type over:
        // selected whole, the first key replaces it, and Ctrl+Z brings it back.
        sync();
        if (m_message->hasFocus())
            m_message->selectAll();
    });
    connect(&window.gitActions(), &WindowGitActions::commitMessageChanged, this, &CommitDialog::sync);
    connect(&window.gitActions(), &WindowGitActions::busyChanged, this, &CommitDialog::sync);
    sync();
}

CommitDialog::~CommitDialog() = default;

void CommitDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        // Typing starts the message.
        m_message->setFocus(Qt::OtherFocusReason);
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
        if (m_message->document()->isEmpty() && !m_message->document()->isUndoAvailable()) {
            m_message->setPlainText(message);
        } else {
            // A message put in from outside (a generated one) is one step Ctrl+Z takes back.
            QTextCursor replace(m_message->document());
            replace.beginEditBlock();
            replace.select(QTextCursor::Document);
            replace.insertText(message);
            replace.endEditBlock();
        }
        m_message->moveCursor(QTextCursor::End);
    }
    m_offer->setVisible(!m_model->offeredMessage().isEmpty());
    const bool generating = m_model->isGenerating();
    m_generate->setVisible(m_model->generateVisible());
    const QString unavailable = m_model->generateUnavailable();
    m_generate->setEnabled(unavailable.isEmpty());
    m_generate->setToolTip(plainToolTip(unavailable));
    m_spinner->setVisible(generating);
    m_stopGenerating->setVisible(generating);
    m_analyzing->setVisible(generating);
    m_notes->setVisible(m_model->notesVisible());
    if (m_notesField->text() != m_model->personalNotes())
        m_notesField->setText(m_model->personalNotes());
    // The rows repaint through their model; only the few buttons are looked at here.
    for (const QPointer<QPushButton> &resolve : std::as_const(m_resolveButtons)) {
        if (!resolve)
            continue;
        resolve->setEnabled(!m_model->isMarkingResolved());
        // Resolved: the button goes (the view shows a row's widget whatever it is told).
        if (!m_model->isConflicted(resolve->property("file").toString())) {
            const QPersistentModelIndex at = resolve->property("row").value<QPersistentModelIndex>();
            if (at.isValid())
                m_list->setIndexWidget(at, nullptr);
            else
                resolve->deleteLater();
        }
    }
    m_count->setText(m_model->countText());
    m_commit->setEnabled(m_model->canCommit() && !m_window.isCommitting());
}

void CommitDialog::buildRows()
{
    // A conflicted row gets its button; there are few of them. (A reset of the rows took the
    // old ones away.)
    m_resolveButtons.clear();
    QWidget *previous = m_list;
    const QStringList &files = m_model->modifiedFiles();
    QSet<QString> kinds;
    for (qsizetype row = 0; row < files.size(); ++row) {
        const QString &file = files.at(row);
        kinds.insert(m_model->rowKind(file));
        if (!m_model->isConflicted(file))
            continue;
        auto *resolve = new QPushButton(QStringLiteral("Mark Resolved"));
        resolve->setObjectName(QStringLiteral("markResolvedButton"));
        resolve->setProperty("file", file);
        const QModelIndex at = m_rows->index(int(row), 2);
        resolve->setProperty("row", QVariant::fromValue(QPersistentModelIndex(at)));
        resolve->setAutoDefault(false);
        resolve->setAccessibleName(QStringLiteral("Mark %1 resolved").arg(m_model->rowPath(file)));
        connect(resolve, &QPushButton::clicked, m_model.get(), [this, file] { m_model->markResolved(file); });
        m_list->setIndexWidget(at, resolve);
        m_resolveButtons.append(resolve);
        QWidget::setTabOrder(previous, resolve);
        previous = resolve;
    }
    QWidget::setTabOrder(previous, m_cancel);
    const QFontMetrics metrics(m_list->font());
    int kindWidth = 0;
    for (const QString &kind : std::as_const(kinds))
        kindWidth = std::max(kindWidth, metrics.horizontalAdvance(kind));
    // The item's own margins on either side of the text, as the style draws them.
    const int margin = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) + 8;
    m_list->header()->resizeSection(1, kindWidth > 0 ? kindWidth + margin : 0);
    int buttonWidth = 0;
    for (const QPointer<QPushButton> &resolve : std::as_const(m_resolveButtons))
        buttonWidth = std::max(buttonWidth, resolve->sizeHint().width());
    m_list->header()->resizeSection(2, buttonWidth);
    const QString notice = m_model->operationNotice();
    m_operation->setText(notice);
    m_operation->setVisible(!notice.isEmpty());
}

#include "moc_CommitDialog.cpp"
