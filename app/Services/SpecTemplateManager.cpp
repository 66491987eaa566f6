/*
 * Creates numbered Markdown specs, and on request a plan beside each, inside a repository.
 * Creation runs in a fixed order: resolve the specs folder, make it, list it for the next number,
 * build the file name from that number and the slug, fill a template and write it without
 * replacing an existing file. A failure of the folder, the numbering or a write ends the call with
 * a SpecWriteError, while a template that cannot be loaded only leads to the next source of text.
 * The last of those sources is a literal compiled in here, so there is template text even without
 * the resources.
 */
#include "SpecTemplateManager.h"

#include "AtomicWrite.h"
#include "SpecsFolder.h"

#include <Execution/ConfinedPath.h>
#include <Models/SpecCatalogue.h>
#include <Models/SpecFileNames.h>
#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/PathRule.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>

// Outside any namespace, as the resource initialiser requires; the templates are compiled into
// the core library, which the linker would otherwise leave out of a program that never names them.
static void initialiseSpecTemplateResources()
{
    // Must run before a ":/" path is opened, which is why resourceText() calls it first.
    Q_INIT_RESOURCE(resources);
}

namespace {

/// A template the user's repository holds is read like any file from a stranger.
constexpr qint64 kTemplateCap = 1024 * 1024;

// Last resort of defaultTemplate(), used when the bundled resource cannot be opened. It holds no
// "{{FOCUS}}" marker, so the focus handed to fill() leaves this text unchanged.
const QString kBuiltInDefault = QStringLiteral(
    "# Spec: {{TASK_NAME}}\n"
    "\n"
    "## Overview\n"
    "Brief description of what this spec is trying to accomplish.\n"
    "\n"
    "## Requirements\n"
    "1. \n"
    "2. \n"
    "3. \n"
    "\n"
    "## Tasks\n"
    "- [ ] Task 1\n"
    "- [ ] Task 2\n"
    "- [ ] Task 3\n"
    "\n"
    "## Notes for Claude\n"
    "When Claude Code processes this spec, it should:\n"
    "1. Create a work plan file named `{{SPEC_NUMBER}}-claude-plan-{{TASK_LIST_NAME}}.md`\n"
    "2. Break down each task into detailed implementation steps\n"
    "3. Propose a testing strategy");

// What the user asked for is the spec's purpose; without it the spec asks for one.
QString purposeOf(const QString &focus)
{
    // Only the emptiness test trims: a focus of blanks counts as none, while "  fix login " goes
    // into the spec with its spaces.
    return focus.trimmed().isEmpty() ? QStringLiteral("Brief description of what this spec is trying to accomplish.")
                                     : focus;
}

// Reads one bundled template by its path below ":/SpecTemplates/". nullopt means it could not be
// opened; a resource that opens but is empty yields an empty string, which callers accept as the
// template.
std::optional<QString> resourceText(const QString &relative)
{
    initialiseSpecTemplateResources();
    QFile file(QStringLiteral(":/SpecTemplates/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// Takes the error number as a value so callers can save errno before another call overwrites it.
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

/// Every entry name directly inside `folder`; nullopt and `error` when it cannot be listed.
std::optional<QStringList> listFolder(const QString &folder, QString *error)
{
    DIR *dir = ::opendir(FileName::encode(folder).constData());
    if (!dir) {
        *error = systemError(errno);
        return std::nullopt;
    }
    // An empty folder yields an empty list, not nullopt; nextSpecNumber() depends on the
    // difference, as only nullopt stops the numbering.
    QStringList names;
    // readdir() returns null both at the end of the folder and on an error, and only errno tells
    // them apart. It has to be zero before each call, hence also the reset at the end of the loop
    // body.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        // Copies the name, because the entry's storage may be reused by the next readdir().
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(FileName::decode(name));
        errno = 0;
    }
    // Saved before closedir(), which may set errno itself.
    const int failure = errno;
    ::closedir(dir);
    // A listing that broke off halfway is dropped whole: a missing name could be the one with the
    // largest number.
    if (failure != 0) {
        *error = systemError(failure);
        return std::nullopt;
    }
    return names;
}

} // namespace

// Both arguments are kept by reference or pointer, so the preferences too must outlive the
// manager.
SpecTemplateManager::SpecTemplateManager(const Preferences &preferences, OwnWrites *ownWrites)
    : m_preferences(preferences), m_ownWrites(ownWrites)
{
}

// Only works out the path and creates nothing; preparedFolder() is the step that touches the disk.
// The preference is read anew here, so a changed setting applies to the next call.
Expected<QString, SpecWriteError> SpecTemplateManager::specsFolder(const QString &repositoryRoot) const
{
    QString error;
    if (const std::optional<QString> folder = SpecsFolder::forRepository(m_preferences, repositoryRoot, &error))
        return *folder;
    return SpecWriteError{error};
}

Expected<qint64, SpecWriteError> SpecTemplateManager::nextSpecNumber(const QString &folder)
{
    // exists() follows links and is false for a link whose target is gone. Such a link must not
    // pass for a missing folder and get number 1, so it goes on to the listing, whose failure is
    // reported.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        return qint64(1);
    QString error;
    const std::optional<QStringList> names = listFolder(folder, &error);
    // Numbering from nothing would hand out a name that may already be taken.
    if (!names)
        return SpecWriteError{QStringLiteral("The specs folder %1 could not be read: %2").arg(folder, error)};
    if (const std::optional<qint64> next = SpecFileNames::nextNumber(*names))
        return *next;
    return SpecWriteError{
        QStringLiteral("The specs folder %1 already holds the largest spec number there can be; rename or move that file first.")
            .arg(folder)};
}

// Used for bare specs and as the final fallback of templateContent(). It cannot fail, since the
// literal stands in when the resource does not open.
QString SpecTemplateManager::defaultTemplate()
{
    return resourceText(QStringLiteral("default-spec.md")).value_or(kBuiltInDefault);
}

QString SpecTemplateManager::customTemplatesFolder(const QString &repositoryRoot)
{
    // cleanPath() drops a trailing slash, so "/home/u/app/" and "/home/u/app" both give
    // "/home/u/app/.zeltoworks/templates". The folder need not exist.
    return QDir::cleanPath(repositoryRoot) + QStringLiteral("/.zeltoworks/templates");
}

QString SpecTemplateManager::templateContent(const QString &key, const QString &repositoryRoot)
{
    // The catalogue is asked before the key becomes part of a file name, so a key it has no path
    // for never reaches the disk and gets the default template.
    const std::optional<QString> relative = SpecCatalogue::resourcePath(key);
    if (!relative)
        return defaultTemplate();
    // Without a repository, which is the parameter's default, there is no customised copy to look
    // for.
    if (!repositoryRoot.isEmpty()) {
        const QString custom = customTemplatesFolder(repositoryRoot) + QLatin1Char('/') + key + QStringLiteral(".md");
        // A link that leads out of the repository would copy some other file into a spec.
        if (QFileInfo::exists(custom) && PathRule::staysInside(repositoryRoot, custom)) {
            // A copy that cannot be read is not reported: control falls through to the bundled
            // text of the same key.
            const FileAccess::ReadResult read = FileAccess::readRegularFile(custom, kTemplateCap);
            if (read.ok())
                return FileAccess::decodeText(read.bytes);
        }
    }
    if (const std::optional<QString> text = resourceText(*relative))
        return *text;
    return defaultTemplate();
}

QString SpecTemplateManager::fill(const QString &text, const QString &taskName, qint64 number, const QString &slug,
                                  const std::optional<QString> &focus)
{
    // The order shows when a value itself contains a marker: with number 7, a task name "Fix
    // {{SPEC_NUMBER}}" ends up as "Fix 7". A focus containing the same marker keeps it literally,
    // because no step follows the focus.
    QString out = text;
    out.replace(QStringLiteral("{{TASK_NAME}}"), taskName);
    // Plain decimal without leading zeros: 7 is put in as "7".
    out.replace(QStringLiteral("{{SPEC_NUMBER}}"), QString::number(number));
    out.replace(QStringLiteral("{{TASK_LIST_NAME}}"), slug);
    // nullopt leaves the "{{FOCUS}}" marker standing, whereas an empty string removes it. Both
    // create methods pass the result of purposeOf(), so their specs get a sentence there.
    if (focus)
        out.replace(QStringLiteral("{{FOCUS}}"), *focus);
    return out;
}

QString SpecTemplateManager::planText(const QString &taskName, qint64 number, const QString &focus)
{
    // Each element is one line of the plan and each empty QString a blank one. The task name and
    // focus are concatenated directly, so braces in them stay as typed.
    const QString lines[] = {
        QStringLiteral("# Claude Plan: ") + taskName,
        QString(),
        QStringLiteral("## Overview"),
        QStringLiteral("This document tracks the implementation plan and progress for spec #") + QString::number(number)
            + QLatin1Char('.'),
        QString(),
        QStringLiteral("Focus: ") + focus,
        QString(),
        QStringLiteral("## Implementation Plan"),
        QStringLiteral("*This section will be filled by Claude Code with detailed implementation steps*"),
        QString(),
        QStringLiteral("### Phase 1: Analysis"),
        QStringLiteral("- [ ] Analyze requirements"),
        QStringLiteral("- [ ] Review existing code"),
        QStringLiteral("- [ ] Identify dependencies"),
        QString(),
        QStringLiteral("### Phase 2: Implementation"),
        QStringLiteral("- [ ] Core implementation tasks"),
        QStringLiteral("- [ ] Integration points"),
        QStringLiteral("- [ ] Error handling"),
        QString(),
        QStringLiteral("### Phase 3: Testing"),
        QStringLiteral("- [ ] Unit tests"),
        QStringLiteral("- [ ] Integration tests"),
        QStringLiteral("- [ ] Manual testing"),
        QString(),
        QStringLiteral("## Progress Log"),
        QStringLiteral("*Claude Code will update this section with progress as tasks are completed*"),
        QString(),
        QStringLiteral("### [Date] - Initial Analysis"),
        QStringLiteral("- Status: Pending"),
        QStringLiteral("- Notes: "),
        QString(),
        QStringLiteral("### [Date] - Implementation Started"),
        QStringLiteral("- Status: Pending"),
        QStringLiteral("- Notes:"),
        QString(),
        QStringLiteral("### [Date] - Testing Phase"),
        QStringLiteral("- Status: Pending"),
        QStringLiteral("- Notes:"),
        QString(),
        QStringLiteral("## Summary"),
        QStringLiteral("*Claude Code will provide a summary of changes made*"),
        QString(),
        QStringLiteral("### Files Modified"),
        QStringLiteral("- [ ] List of files will be added here"),
        QString(),
        QStringLiteral("### Key Changes"),
        QStringLiteral("- [ ] Summary of major changes"),
        QString(),
        QStringLiteral("### Testing Results"),
        QStringLiteral("- [ ] Test results summary"),
        QString(),
        QStringLiteral("## Notes"),
        QStringLiteral("- This document is automatically updated by Claude Code during spec execution"),
        QStringLiteral("- Each completed task should include a brief description of what was done"),
        QStringLiteral("- Any issues or blockers should be documented in the progress log"),
    };
    QStringList joined;
    for (const QString &line : lines)
        joined.append(line);
    // The newline goes between lines only, so the text ends without one.
    return joined.join(QLatin1Char('\n'));
}

// Resolves the specs folder, creates what is missing of it and returns its path. Both create
// methods start here, so the folder exists by the time they number and write.
Expected<QString, SpecWriteError> SpecTemplateManager::preparedFolder(const QString &repositoryRoot) const
{
    const Expected<QString, SpecWriteError> folder = specsFolder(repositoryRoot);
    if (!folder)
        return folder;
    // Every part is checked before anything is made, and made at its real location, so a link
    // planted in the repository cannot have the folder made elsewhere.
    const QString root = QDir::cleanPath(repositoryRoot);
    // The folder is passed relative to the root: for root "/r/app" and folder "/r/app/docs/specs"
    // that is "docs/specs".
    const ConfinedPath made = ConfinedPath::makeFolders(root, QDir(root).relativeFilePath(folder.value()));
    if (!made.accepted())
        return SpecWriteError{QStringLiteral("The specs folder %1 was not created: %2").arg(folder.value(), made.refusal)};
    // Kept under the repository path as the caller spelled it, which the window compares against.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Swaps the canonical root for the caller's spelling. If "/home/u/app" links to "/data/app"
    // and the folder made is "/data/app/specs", cutting the 9 characters of "/data/app" leaves
    // "/specs", giving "/home/u/app/specs".
    return QString(root + made.absolutePath.mid(canonicalRoot.size()));
}

SpecTemplateManager::Result SpecTemplateManager::createSpecFile(const QString &taskName,
                                                                const QString &repositoryRoot) const
{
    const Expected<QString, SpecWriteError> folder = preparedFolder(repositoryRoot);
    if (!folder)
        return folder.error();
    // The number is not reserved. Another writer may take the name between this listing and the
    // write, which is why the write below refuses an existing file.
    const Expected<qint64, SpecWriteError> number = nextSpecNumber(folder.value());
    if (!number)
        return number.error();
    // One slug serves both the file name and "{{TASK_LIST_NAME}}", so names mentioned inside the
    // spec match the file on disk.
    const QString slug = SpecFileNames::slug(taskName);
    const QString spec = folder.value() + QLatin1Char('/') + SpecFileNames::specName(number.value(), slug);
    // An empty focus makes purposeOf() supply its placeholder sentence, so no raw "{{FOCUS}}"
    // marker is left if the template has one.
    const QString text = fill(defaultTemplate(), taskName, number.value(), slug, purposeOf(QString()));
    // The returned optional carries the reason for a failure; nullopt means the file was written.
    if (const std::optional<QString> failure =
            writeFileAtomically(spec, text.toUtf8(), m_ownWrites, FileAccess::Existing::refuse))
        return SpecWriteError{QStringLiteral("The spec could not be written: ") + *failure};
    return Created{spec, {}};
}

SpecTemplateManager::Result SpecTemplateManager::createSpecFileWithTemplate(const QString &taskName,
                                                                            const QString &focus,
                                                                            const QString &templateKey,
                                                                            const QString &repositoryRoot,
                                                                            bool isAIEnhanced) const
{
    Q_UNUSED(isAIEnhanced)
    const Expected<QString, SpecWriteError> folder = preparedFolder(repositoryRoot);
    if (!folder)
        return folder.error();
    const Expected<qint64, SpecWriteError> number = nextSpecNumber(folder.value());
    if (!number)
        return number.error();
    const QString slug = SpecFileNames::slug(taskName);
    const QString spec = folder.value() + QLatin1Char('/') + SpecFileNames::specName(number.value(), slug);
    // Checked before the spec is written, so a leftover plan stops the call with nothing new in
    // the folder but possibly the folder itself. The link test also catches a link with no target,
    // which exists() reports as absent.
    const QString plan = folder.value() + QLatin1Char('/') + SpecFileNames::planName(number.value(), slug);
    // A plan left by an earlier spec of this number would be paired with the new spec.
    if (QFileInfo::exists(plan) || QFileInfo(plan).isSymLink())
        return SpecWriteError{QStringLiteral("The plan %1 already exists; the spec was not written.").arg(plan)};
    // The spec gets the focus through purposeOf(), the plan further down gets it raw. With a blank
    // focus the spec therefore shows the placeholder sentence and the plan a "Focus: " line with
    // nothing useful after it.
    const QString text =
        fill(templateContent(templateKey, repositoryRoot), taskName, number.value(), slug, purposeOf(focus));
    if (const std::optional<QString> failure =
            writeFileAtomically(spec, text.toUtf8(), m_ownWrites, FileAccess::Existing::refuse))
        return SpecWriteError{QStringLiteral("The spec could not be written: ") + *failure};
    // Written second, so a plan is never created for a spec that failed. The message names the
    // spec, because that file is now on disk and its number is used up.
    if (const std::optional<QString> failure =
            writeFileAtomically(plan, planText(taskName, number.value(), focus).toUtf8(), m_ownWrites,
                                FileAccess::Existing::refuse))
        return SpecWriteError{QStringLiteral("The spec %1 was written, but its plan could not be: %2")
                                  .arg(QFileInfo(spec).fileName(), *failure)};
    return Created{spec, plan};
}
