/*
 * Has the model rewrite the selected spec templates and stores the results in the repository.
 * apply() starts a chain: writeBackup() in the background, ask() for the request, applyReply() to
 * parse the answer, then writeTemplates() in the background, so no template is replaced before the
 * backup has succeeded. m_processing spans the chain and blocks a second apply(), while m_asking
 * marks the one stretch cancel() can interrupt. fail() and the other early exits clear
 * m_processing so the user can try again.
 */
#include "TemplateCustomizationViewModel.h"

#include <Execution/ConfinedPath.h>
#include <Models/FileItem.h>
#include <Models/SpecCatalogue.h>
#include <Platform/Clock.h>
#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/PathRule.h>
#include <Services/AnthropicClient.h>
#include <Services/AtomicWrite.h>
#include <Services/Logger.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <Services/SpecTemplateManager.h>
#include <ViewModels/Specs/SpecDialogDictation.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <Platform/Background.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Upper limit in bytes (1 MiB) passed to the reader for each template copied into a backup.
constexpr qint64 kTemplateCap = 1024 * 1024;
// modelPrompt() asks for these marker lines and templatesInReply() looks for them. Both use the
// same constants, so the wording can change here without the two drifting apart.
const QString kBegin = QStringLiteral("BEGIN TEMPLATE");
const QString kEnd = QStringLiteral("END TEMPLATE");

// QSet has no defined order, so the names are sorted to give the request record the same text for
// the same selection.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The helper takes references from m_setup, so the dictation, clock and logger pointers must be
// set, and m_setup must be initialised before m_dictation.
TemplateCustomizationViewModel::TemplateCustomizationViewModel(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_dictation(new SpecDialogDictation(*m_setup.dictation, *m_setup.clock, *m_setup.logger,
                                          QStringLiteral("Stop dictation"), this))
{
    connect(m_dictation, &SpecDialogDictation::changed, this, &TemplateCustomizationViewModel::changed);
}

TemplateCustomizationViewModel::~TemplateCustomizationViewModel() = default;

void TemplateCustomizationViewModel::appeared()
{
    m_dictation->checkAvailability();
}

void TemplateCustomizationViewModel::setPrompt(const QString &prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = prompt;
    Q_EMIT changed();
}

// Checking or unchecking a category does the same to all of its templates, overriding single
// choices made in it before. A name the catalogue does not have changes neither set.
void TemplateCustomizationViewModel::setCategoryChecked(const QString &category, bool checked)
{
    for (const SpecCategory &c : SpecCatalogue::allCategories()) {
        if (c.name != category)
            continue;
        if (checked)
            m_categories.insert(c.name);
        else
            m_categories.remove(c.name);
        for (const SpecTemplate &t : c.templates) {
            if (checked)
                m_templates.insert(t.templateName);
            else
                m_templates.remove(t.templateName);
        }
    }
    Q_EMIT changed();
}

// Touches only the template set; the category that holds the template keeps its own check mark.
void TemplateCustomizationViewModel::setTemplateChecked(const QString &key, bool checked)
{
    if (checked)
        m_templates.insert(key);
    else
        m_templates.remove(key);
    Q_EMIT changed();
}

// Both sets are rebuilt from scratch: on fills them with the whole catalogue, off empties them,
// single choices included. Repeating the current value does nothing.
void TemplateCustomizationViewModel::setSelectAll(bool on)
{
    if (m_selectAll == on)
        return;
    m_selectAll = on;
    m_categories.clear();
    m_templates.clear();
    if (on) {
        for (const SpecCategory &c : SpecCatalogue::allCategories()) {
            m_categories.insert(c.name);
            for (const SpecTemplate &t : c.templates)
                m_templates.insert(t.templateName);
        }
    }
    Q_EMIT changed();
}

// An empty string means there is no objection. canApply() tests it for emptiness and apply() shows
// the text.
QString TemplateCustomizationViewModel::refusal() const
{
    if (m_setup.repositoryPath.isEmpty())
        return QStringLiteral("Open a repository first: its templates and backups live inside it.");
    return {};
}

bool TemplateCustomizationViewModel::canApply() const
{
    // Blanks count as a request: nothing is trimmed.
    return !m_prompt.isEmpty() && !m_templates.isEmpty() && !m_processing && refusal().isEmpty();
}

QString TemplateCustomizationViewModel::backupsFolder() const
{
    if (m_setup.repositoryPath.isEmpty())
        return {};
    return QDir::cleanPath(m_setup.repositoryPath) + QLatin1Char('/') + templateBackupsFolder();
}

void TemplateCustomizationViewModel::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT changed();
}

// The time is converted to UTC first, because the "+0000" after it is fixed text: 14:05:09 at two
// hours ahead of UTC is written as "12:05:09 +0000".
QString TemplateCustomizationViewModel::requestRecord(const QDateTime &now, const QSet<QString> &templates,
                                                      const QSet<QString> &categories, const QString &prompt)
{
    return QStringLiteral("Customization Request - ") + now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QStringLiteral(" +0000") + QStringLiteral("\n\nSelected Templates: ") + sorted(templates).join(QStringLiteral(", "))
        + QStringLiteral("\nSelected Categories: ") + sorted(categories).join(QStringLiteral(", "))
        + QStringLiteral("\n\nPrompt:\n") + prompt;
}

QString TemplateCustomizationViewModel::modelPrompt(const QString &request, const QSet<QString> &categories,
                                                    const QSet<QString> &templates)
{
    QString list = QStringLiteral("Templates to customize:\n");
    for (const SpecCategory &c : SpecCatalogue::allCategories()) {
        // A template is listed only when both it and its category are checked. The catalogue is
        // walked instead of the sets, so the list comes out in catalogue order.
        if (!categories.contains(c.name))
            continue;
        list += QStringLiteral("\nCategory: ") + c.name + QLatin1Char('\n');
        for (const SpecTemplate &t : c.templates)
            if (templates.contains(t.templateName))
                list += QStringLiteral("  - ") + t.name + QStringLiteral(" (") + t.templateName + QStringLiteral(".md)\n");
    }
    // The last paragraph asks for whole texts: change notes alone cannot be applied to a file.
    return QStringLiteral("I need to customize template files based on this request:\n\n") + request
        + QStringLiteral("\n\n") + list
        + QStringLiteral("\n\nPlease provide the specific changes needed for each template file. Format your response "
                         "as:\n\nFILE: template-name.md\nCHANGES:\n- Specific change 1\n- Specific change 2\n\nBe "
                         "specific about what text to add, replace, or modify in each template.")
        + QStringLiteral("\n\nAfter the changes of each file, give its whole updated text between a line ")
        + kBegin + QStringLiteral(" and a line ") + kEnd
        + QStringLiteral(". Keep the markers {{TASK_NAME}}, {{SPEC_NUMBER}}, {{TASK_LIST_NAME}} and {{FOCUS}} where "
                         "they belong.");
}

// Scans the reply line by line, remembering the last FILE: name, and collects the text between the
// markers that follow it. For "FILE: `bug-fix.md`", BEGIN TEMPLATE, "# Fix", "Text", END TEMPLATE,
// with bug-fix allowed, the result is bug-fix mapped to "# Fix\nText\n". A second complete block
// for the same name replaces the first.
QMap<QString, QString> TemplateCustomizationViewModel::templatesInReply(const QString &reply,
                                                                        const QSet<QString> &allowed)
{
    QMap<QString, QString> out;
    const QStringList lines = reply.split(QLatin1Char('\n'));
    QString file;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("FILE:"))) {
            file = line.mid(5).trimmed();
            // Models like to decorate names: `bug-fix.md`, **bug-fix.md**.
            file.remove(QLatin1Char('`')).remove(QLatin1Char('*'));
            // The allowed names carry no extension, so it is cut off here; writeTemplates() adds
            // it again.
            if (file.endsWith(QLatin1String(".md")))
                file.chop(3);
            continue;
        }
        // Only names the user selected pass. The name later becomes part of a file path, so one
        // the model made up must not get through.
        if (line != kBegin || !allowed.contains(file))
            continue;
        // Body lines are kept untrimmed so that indentation survives; only the comparison with the
        // end marker ignores surrounding blanks. A FILE: line inside the body is plain text, as
        // the outer loop never sees it.
        QStringList body;
        qsizetype j = i + 1;
        while (j < lines.size() && lines[j].trimmed() != kEnd)
            body.append(lines[j++]);
        // A block without its end was cut off: half a template is worse than the old one.
        if (j < lines.size() && !body.join(QString()).trimmed().isEmpty())
            out.insert(file, body.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // Continues after the end marker, which the loop's own increment steps over. Without an
        // end marker j equals the line count and the scan stops, keeping the blocks found so far.
        i = j;
    }
    return out;
}

// Makes a new backup folder, copies the custom templates into it and adds the request record. An
// error can come back with the folder already set, when a later step failed, so callers must test
// error first. It is static and works on its arguments alone, which lets apply() run it in the
// background.
TemplateCustomizationViewModel::Backup TemplateCustomizationViewModel::writeBackup(const QString &repositoryRoot,
                                                                                 const QDateTime &now,
                                                                                 const QString &record,
                                                                                 OwnWrites *ownWrites)
{
    Backup backup;
    const QString root = QDir::cleanPath(repositoryRoot);
    // Checked to the end before anything is made: a planted ".zeltoworks" link must not have
    // folders made where it leads.
    const ConfinedPath backups = ConfinedPath::makeFolders(root, templateBackupsFolder());
    if (!backups.accepted()) {
        backup.error = QStringLiteral("The folder %1 was not created: %2")
                           .arg(root + QLatin1Char('/') + templateBackupsFolder(), backups.refusal);
        return backup;
    }
    const QString parent = backups.absolutePath;
    const QString stem = parent + QStringLiteral("/backup-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Two runs in one second each get a folder of their own.
    for (int n = 1; n < 1000 && backup.folder.isEmpty(); ++n) {
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (::mkdir(FileName::encode(candidate).constData(), 0777) == 0)
            backup.folder = candidate;
        else if (errno != EEXIST) {
            backup.error = QStringLiteral("The folder %1 could not be created: %2")
                               .arg(candidate, QString::fromLocal8Bit(std::strerror(errno)));
            return backup;
        }
    }
    // Reached with no folder only when all 999 names were taken.
    if (backup.folder.isEmpty()) {
        backup.error = QStringLiteral("No free backup folder name under %1.").arg(parent);
        return backup;
    }
    const QString custom = SpecTemplateManager::customTemplatesFolder(root);
    // A repository without custom templates is no error: the backup then holds just the request
    // record. A folder that leads outside the repository is not copied either.
    if (QFileInfo(custom).isDir() && PathRule::staysInside(root, custom)) {
        const QString copy = backup.folder + QStringLiteral("/templates");
        if (::mkdir(FileName::encode(copy).constData(), 0777) != 0) {
            backup.error = QStringLiteral("The folder %1 could not be created: %2")
                               .arg(copy, QString::fromLocal8Bit(std::strerror(errno)));
            return backup;
        }
        // Lists only .md files directly in the folder: subfolders are not entered and symbolic
        // links are left out.
        QDirIterator it(custom, {QStringLiteral("*.md")}, QDir::Files | QDir::NoSymLinks);
        while (it.hasNext()) {
            const QString source = it.next();
            const FileAccess::ReadResult read = FileAccess::readRegularFile(source, kTemplateCap);
            // One unreadable file fails the whole backup, since apply() goes on to replace
            // templates only when the copy is complete.
            if (!read.ok()) {
                backup.error = QStringLiteral("%1 could not be backed up: %2").arg(source, read.error);
                return backup;
            }
            if (const std::optional<QString> failure = writeFileAtomically(
                    copy + QLatin1Char('/') + it.fileName(), read.bytes, ownWrites, FileAccess::Existing::refuse)) {
                backup.error = *failure;
                return backup;
            }
        }
    }
    if (const std::optional<QString> failure =
            writeFileAtomically(backup.folder + QStringLiteral("/customization-request.txt"), record.toUtf8(),
                                ownWrites, FileAccess::Existing::refuse))
        backup.error = *failure;
    return backup;
}

// Writes the files in key order and returns the first failure, or an empty string. Each file is
// replaced atomically but the set is not: files written before a failure keep their new text, and
// the earlier text is in the backup.
QString TemplateCustomizationViewModel::writeTemplates(const QString &repositoryRoot,
                                                       const QMap<QString, QString> &templates,
                                                       OwnWrites *ownWrites)
{
    const QString root = QDir::cleanPath(repositoryRoot);
    const ConfinedPath made = ConfinedPath::makeFolders(root, QStringLiteral(".zeltoworks/templates"));
    if (!made.accepted())
        return QStringLiteral("The folder %1 was not created: %2")
            .arg(SpecTemplateManager::customTemplatesFolder(root), made.refusal);
    const QString folder = made.absolutePath;
    for (auto it = templates.cbegin(); it != templates.cend(); ++it)
        if (const std::optional<QString> failure =
                writeFileAtomically(folder + QLatin1Char('/') + it.key() + QStringLiteral(".md"), it.value().toUtf8(),
                                    ownWrites))
            return *failure;
    return {};
}

void TemplateCustomizationViewModel::apply()
{
    // Tested ahead of canApply(), which also covers it, so that a missing repository is explained
    // to the user while the other cases return silently.
    if (!refusal().isEmpty()) {
        m_setup.prompter->alert(QStringLiteral("Customization Failed"), QStringLiteral("Error: ") + refusal(),
                                {QStringLiteral("OK")}, Prompter::Style::Critical);
        return;
    }
    if (!canApply())
        return;
    // Set before the background work starts, so another apply() is turned away by canApply().
    m_processing = true;
    setMessage(QStringLiteral("Creating backup..."));
    const QString root = m_setup.repositoryPath;
    const QDateTime now = m_setup.clock->now();
    const QString record = requestRecord(now, m_templates, m_categories, m_prompt);
    // The worker gets copies and touches no member; the members are used only in the callback that
    // receives the result.
    Background::run(
        this, [root, now, record, ownWrites = m_setup.ownWrites] { return writeBackup(root, now, record, ownWrites); },
        [this](const Backup &backup) {
            if (!backup.error.isEmpty()) {
                fail(backup.error);
                return;
            }
            ask(backup.folder);
        });
}

void TemplateCustomizationViewModel::ask(const QString &backupFolder)
{
    setMessage(QStringLiteral("Applying customizations with AI..."));
    // By now the backup has been written, and it stays when this step fails.
    if (!m_setup.client) {
        fail(QStringLiteral("No AI client is available."));
        return;
    }
    const QUuid operation = m_setup.tracker
        ? m_setup.tracker->startOperation(QStringLiteral("Customizing templates"),
                                          NetworkActivityTracker::OperationType::anthropic)
        : QUuid();
    const QString prompt = modelPrompt(m_prompt, m_categories, m_templates);
    m_asking = true;
    m_askOperation = operation;
    // Kept so that cancel() can tell the user where the backup is.
    m_askBackup = backupFolder;
    Q_EMIT changed();
    m_setup.client->createMessage(
        {AnthropicClient::selectedModel(*m_setup.preferences), {{QStringLiteral("user"), prompt}}, int(maxTokens)},
        this, [this, backupFolder, operation](const AnthropicResult<AnthropicResponse> &result) {
            // Cleared first: the request is over, and cancel() must not try to end it or its
            // tracked operation a second time.
            m_asking = false;
            // The operation covers the request only, so it counts as a success once a reply
            // arrives, even if applyReply() finds nothing to use in it.
            if (m_setup.tracker)
                m_setup.tracker->endOperation(operation, result.ok(),
                                              result ? QStringLiteral("Template customization received")
                                                     : QStringLiteral("Template customization failed"));
            if (!result) {
                fail(result.error().description());
                return;
            }
            applyReply(backupFolder, result.value().firstText().value_or(QString()));
        });
}

void TemplateCustomizationViewModel::applyReply(const QString &backupFolder, const QString &reply)
{
    if (!reply.isEmpty())
        m_setup.logger->log(QStringLiteral("Template customization changes to apply: ") + reply, LogLevel::info,
                            LogCategory::ui);
    // Empty when the reply had no text, named only templates that were not selected, or held no
    // complete block.
    const QMap<QString, QString> templates = templatesInReply(reply, m_templates);
    if (templates.isEmpty()) {
        // Cleared and announced before the alert, which waits for an answer, so the sheet behind
        // it no longer shows work in progress.
        m_processing = false;
        Q_EMIT changed();
        m_setup.prompter->alert(
            QStringLiteral("Templates Unchanged"),
            QStringLiteral("The backup and the request record were written to %1, but the reply held no whole "
                           "template to apply, so the templates are unchanged. The reply is in the log.")
                .arg(backupFolder),
            {QStringLiteral("OK")}, Prompter::Style::Warning);
        return;
    }
    const QString root = m_setup.repositoryPath;
    Background::run(
        this, [root, templates, ownWrites = m_setup.ownWrites] { return writeTemplates(root, templates, ownWrites); },
        [this](const QString &error) {
            if (!error.isEmpty()) {
                fail(error);
                return;
            }
            setMessage(QStringLiteral("Customizations complete!"));
            // m_processing stays set during this delay so the final message can be read; apply()
            // and cancel() are both ignored until the sheet closes.
            m_setup.clock->schedule(completeDelayMs, this, [this] {
                m_processing = false;
                Q_EMIT changed();
                close();
            });
        });
}

// The common end for an error in any step. The state is reset before the alert opens, and the
// prompt and selection are left alone so the user can retry.
void TemplateCustomizationViewModel::fail(const QString &description)
{
    m_processing = false;
    Q_EMIT changed();
    m_setup.prompter->alert(QStringLiteral("Customization Failed"), QStringLiteral("Error: ") + description,
                            {QStringLiteral("OK")}, Prompter::Style::Critical);
}

void TemplateCustomizationViewModel::cancel()
{
    // Only the wait for the model can be interrupted. Nothing has been written to the templates at
    // this point, which is what the alert below relies on.
    if (m_asking) {
        // A server that never answers would hold the dialog until the request's deadline.
        m_setup.client->cancel(this);
        m_asking = false;
        m_processing = false;
        if (m_setup.tracker)
            m_setup.tracker->endOperationWithWarning(m_askOperation, QStringLiteral("Template customization cancelled"));
        Q_EMIT changed();
        m_setup.prompter->alert(QStringLiteral("Customization Cancelled"),
                                QStringLiteral("The request was stopped and the templates are unchanged. The backup "
                                               "written to %1 stays.")
                                    .arg(m_askBackup),
                                {QStringLiteral("OK")}, Prompter::Style::Warning);
        return;
    }
    // Covers the backup, the writing of templates and the closing delay: these run to their end,
    // and the press is ignored.
    if (m_processing)
        return;
    // A running dictation takes the first press; the next one closes the sheet.
    if (m_dictation->stop())
        return;
    close();
}

void TemplateCustomizationViewModel::close()
{
    if (m_setup.onClose)
        m_setup.onClose();
}

#include "moc_TemplateCustomizationViewModel.cpp"
