#include "ProgramSettings.h"
#include "ConfigKey.h"

#include "GitText.h"
#include "KnownSafeSettings.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Override = GitRunner::ConfigOverride;

// ---------------------------------------------------------------------------------------------
// The list. Git reads GIT_CONFIG_COUNT/KEY_n/VALUE_n after every configuration file, so the
// values below win over the repository's, and git hands the variables on to the git processes
// it starts itself (the status of each submodule, the fetch inside one).

// Every automatic run, whatever the configuration holds: hooks sit in the repository's own
// .git/hooks folder, where no key shows them. status and diff refresh the index and write it
// back, and every index write runs the post-index-change hook. /dev/null is never a folder, so
// no hook is ever found there (an empty value would be taken as a path relative to the working
// directory).
const Override kHooksOff{QStringLiteral("core.hooksPath"), QStringLiteral("/dev/null")};

// Last of every automatic run, after the user's own settings too: a read the program makes by
// itself asks no one for credentials. It reaches no transport either (GitRunner leaves
// GIT_ALLOW_PROTOCOL empty, which wins over protocol.allow; this says the same to a git that
// would not see the variable). An empty helper empties the list of every scope.
const Override kOffline[] = {
    {QStringLiteral("credential.helper"), QString()},
    {QStringLiteral("core.askPass"), QString()},
    {QStringLiteral("protocol.allow"), QStringLiteral("never")},
};

// A key whose value git runs as a command. `pattern` is the key as the documentation spells it;
// "*" stands for a name of the repository's choosing (a remote, a driver, a URL). The first
// pattern that fits a key decides. `neutral` is what runs nothing, or git's own default program
// when git would otherwise stop; an empty value where git then fails with "cannot run" is the
// point: a read that forgets its --no-ext-diff fails loudly instead of running the program.
struct ProgramKey {
    const char *pattern;
    const char *neutral;
    bool list = false; // a list of programs that an empty value empties (credential helpers)
};

const ProgramKey kProgramKeys[] = {
    // The hooks folder; set by the repository, it names the programs every commit runs.
    {"core.hooksPath", "/dev/null"},
    // Opens every ssh connection of a fetch or push; "ssh" is git's own.
    {"core.sshCommand", "ssh"},
    // Connects git:// addresses; "none" is a direct connection.
    {"core.gitProxy", "none"},
    // Asked for a user name or password; empty means none, so the prompt fails.
    {"core.askPass", ""},
    // Edit a message git would otherwise ask for; ":" is git's word for "keep it as it is".
    {"core.editor", ":"},
    {"sequence.editor", ":"},
    // Shows output on a terminal; empty means none.
    {"core.pager", ""},
    // Lists an alternate's refs for a fetch; empty lists none.
    {"core.alternateRefsCommand", ""},
    // Porcelain `git diff` runs it in place of the built-in diff.
    {"diff.external", ""},
    // Sign commits and tags: git's own programs for each format.
    {"gpg.program", "gpg"},
    {"gpg.openpgp.program", "gpg"},
    {"gpg.x509.program", "gpgsm"},
    {"gpg.ssh.program", "ssh-keygen"},
    {"gpg.*.program", ""},
    {"gpg.ssh.defaultKeyCommand", ""},
    // The remote's side of a fetch or push; for a remote that is a path, git runs it here.
    {"remote.*.uploadpack", "git-upload-pack"},
    {"remote.*.receivepack", "git-receive-pack"},
    // Merges the paths .gitattributes gives the driver.
    {"merge.*.driver", ""},
    // Asked for credentials over https.
    {"credential.helper", "", true},
    {"credential.*.helper", "", true},
};

// Drivers: the repository's .gitattributes picks a driver by name for some paths, and the
// configuration says what that driver runs. When the repository's own configuration gives a
// driver a command, every command of that driver is cleared, whichever file defined the rest.
// A driver only the user's own configuration defines (a large-file filter, say) is the user's
// program and keeps working, as in their terminal.
struct DriverRule {
    QString section;
    QStringList commandKeys;     // keys whose value is a program
    QList<Override> neutralised; // key below the driver -> value
};

const DriverRule kDrivers[] = {
    {QStringLiteral("filter"),
     {QStringLiteral("clean"), QStringLiteral("smudge"), QStringLiteral("process")},
     {
         // status and diff pass a file whose stat data changed through "clean" to hash it; an
         // empty command means no filter.
         {QStringLiteral("clean"), QString()},
         // A checkout runs it; cleared so the driver is wholly off.
         {QStringLiteral("smudge"), QString()},
         // The long-running form of clean and smudge; empty means none.
         {QStringLiteral("process"), QString()},
         // A required driver with no command makes git stop ("clean filter failed"); not
         // required, the content is read as it is on disk.
         {QStringLiteral("required"), QStringLiteral("false")},
     }},
    {QStringLiteral("diff"),
     {QStringLiteral("command"), QStringLiteral("textconv")},
     {
         // Porcelain `git diff` runs it for the driver's paths, as diff.external; ignored
         // under --no-ext-diff, fails loudly without it.
         {QStringLiteral("command"), QString()},
         // Porcelain `git diff` shows both sides through it; ignored under --no-textconv,
         // fails loudly without it.
         {QStringLiteral("textconv"), QString()},
     }},
};

// Scopes whose files the user (or the system's administrator) wrote. Everything else —
// "local", "worktree", files they include — came with the repository.
bool isUsersScope(const QByteArray &scope)
{
    return scope == "system" || scope == "global" || scope == "command";
}

using KeyParts = ConfigKey;

// The program key `key` is, with the spelling the user knows; nullptr when it names no program.
const ProgramKey *programKey(const KeyParts &key)
{
    for (const ProgramKey &candidate : kProgramKeys) {
        const std::optional<KeyParts> pattern = ConfigKey::split(QByteArray(candidate.pattern));
        if (pattern->section.toLower() != key.section || pattern->variable.toLower() != key.variable
            || pattern->hasName != key.hasName)
            continue;
        if (pattern->hasName && pattern->name != "*" && pattern->name != key.name)
            continue;
        return &candidate;
    }
    return nullptr;
}

// `key` spelt for the user and for the override: the pattern's spelling around the entry's name.
std::optional<QString> spelt(const ProgramKey &program, const KeyParts &key)
{
    const std::optional<KeyParts> pattern = ConfigKey::split(QByteArray(program.pattern));
    if (!key.hasName)
        return QString::fromLatin1(program.pattern);
    const std::optional<QString> name = GitText::decodeUtf8(key.name);
    if (!name)
        return std::nullopt;
    return QString::fromLatin1(pattern->section) + QLatin1Char('.') + *name + QLatin1Char('.')
        + QString::fromLatin1(pattern->variable);
}

// How the question names the key `listed` (as git lists it, cut into `key`).
QString settingOf(const KeyParts &key, const QByteArray &listed)
{
    const QString text = QString::fromUtf8(listed);
    const ProgramKey *program = programKey(key);
    return program ? spelt(*program, key).value_or(text) : text;
}

const DriverRule *driverRule(const KeyParts &key)
{
    if (!key.hasName)
        return nullptr;
    for (const DriverRule &rule : kDrivers)
        if (key.section == rule.section.toLatin1() && rule.commandKeys.contains(QString::fromLatin1(key.variable)))
            return &rule;
    return nullptr;
}

QString notUtf8(const QString &what)
{
    return QStringLiteral("The repository's configuration names a %1 whose name is not UTF-8; git is not run on it.")
        .arg(what);
}

// Keys the repository may set without being asked: the safe ones, and those every run sets itself.
bool needsNoQuestion(const ProgramSettings::Entry &entry)
{
    return KnownSafeSettings::isSafe(entry.key, entry.value);
}

enum class Mode { automatic, declined, allowed };

// What a yes covered: the settings it named, by the name the question gave them, and whether it
// named the hooks git will use (a hook, or the repository's own hooks folder).
struct Allowed {
    QSet<QString> settings;
    bool hooks = false;
};

// A value git reads as an integer: digits, a sign, a unit ("512k").
bool readsAsNumber(const QByteArray &value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9]+[kKmMgG]?\\s*$"));
    return number.match(QString::fromLatin1(value)).hasMatch();
}

std::optional<QList<Override>> overridesFor(const QList<ProgramSettings::Entry> &entries, Mode mode,
                                            const QProcessEnvironment &env, QString *error,
                                            GitAction action = GitAction::other, const Allowed &allowed = {})
{
    QList<Override> overrides;
    // The user's own values, last one winning, as git reads them.
    QHash<QByteArray, QString> usersValue;
    // Every value of the user's own, in order, for a key whose neutral value is put first.
    QHash<QByteArray, QStringList> usersValues;
    QList<Override> usersHelpers;
    for (const ProgramSettings::Entry &entry : entries) {
        if (!isUsersScope(entry.scope) || !entry.hasValue)
            continue;
        usersValue.insert(entry.key, QString::fromUtf8(entry.value));
        usersValues[entry.key].append(QString::fromUtf8(entry.value));
        const std::optional<KeyParts> key = ConfigKey::split(entry.key);
        if (key && key->section == "credential" && key->variable == "helper")
            usersHelpers.append({QString::fromUtf8(entry.key), QString::fromUtf8(entry.value)});
    }
    // Hooks sit in a folder no key has to name: they stay where git finds them only when the yes
    // named them.
    if (mode == Mode::automatic)
        overrides.append(kHooksOff);
    else if (!(mode == Mode::allowed && allowed.hooks))
        overrides.append({kHooksOff.key, usersValue.value("core.hookspath", kHooksOff.value)});
    overrides += ProgramSettings::everyRun();

    QSet<QString> done;
    bool helpersDone = false;
    for (const ProgramSettings::Entry &entry : entries) {
        if (isUsersScope(entry.scope))
            continue;
        const std::optional<KeyParts> key = ConfigKey::split(entry.key);
        if (!key)
            continue;
        if (const ProgramKey *program = programKey(*key)) {
            const std::optional<QString> name = spelt(*program, *key);
            if (!name) {
                if (error)
                    *error = notUtf8(QStringLiteral("setting"));
                return std::nullopt;
            }
            if (done.contains(*name) || *name == kHooksOff.key)
                continue;
            done.insert(*name);
            if (allowed.settings.contains(*name))
                continue;
            if (program->list) {
                // An empty helper empties the list, for every address; the user's own go back on.
                if (!helpersDone)
                    overrides += QList<Override>{{QStringLiteral("credential.helper"), QString()}} + usersHelpers;
                helpersDone = true;
                continue;
            }
            const QString neutral = QString::fromLatin1(program->neutral);
            overrides.append({*name, mode == Mode::declined ? usersValue.value(entry.key, neutral) : neutral});
            continue;
        }
        const DriverRule *rule = driverRule(*key);
        if (!rule) {
            if (!needsNoQuestion(entry) && !done.contains(QString::fromUtf8(entry.key))
                && !allowed.settings.contains(QString::fromUtf8(entry.key))) {
                // A folder a remote names is kept out by its transport, not by a value.
                if (KnownSafeSettings::isLocalAddress(entry.key, entry.value))
                    continue;
                done.insert(QString::fromUtf8(entry.key));
                const std::optional<QString> name = GitText::decodeUtf8(entry.key);
                const std::optional<QString> neutral = KnownSafeSettings::neutralFor(entry.key, env);
                // A URL rewrite cannot be taken back, nor a key whose name the environment cannot
                // carry; neither runs a program (those are above), and an automatic run reaches
                // no address, so a read leaves them rather than fail.
                if (mode == Mode::automatic && (!name || !neutral))
                    continue;
                // Git stops on an empty value where it reads a number ("bad numeric config value
                // '' for 'diff.renamelimit'"), and a number names no program and no address: a
                // read keeps the repository's (a rename limit, a diff's context lines).
                if (mode == Mode::automatic && neutral->isEmpty() && readsAsNumber(entry.value))
                    continue;
                // What the action cannot use it was not asked about, and it does no harm left as
                // it is; it is switched off all the same where a value can do that.
                if (!neutral && !(KnownSafeSettings::classify(entry.key).uses & GitActions::uses(action)))
                    continue;
                if (!name || !neutral) {
                    if (error)
                        *error = QStringLiteral("git was not run: the repository's setting %1 cannot be switched "
                                                "off, and it was not allowed.")
                                     .arg(QString::fromUtf8(entry.key));
                    return std::nullopt;
                }
                // The neutral value first, then the user's own as git would have read them:
                // the last wins for a single value, and a list starts again from the user's.
                overrides.append({*name, *neutral});
                for (const QString &own : usersValues.value(entry.key))
                    overrides.append({*name, own});
            }
            continue;
        }
        // The override has to name the driver byte for byte; a name that would not survive the
        // trip through the environment cannot be switched off, so nothing runs at all.
        const std::optional<QString> driver = GitText::decodeUtf8(key->name);
        if (!driver) {
            if (error)
                *error = notUtf8(rule->section + QStringLiteral(" driver"));
            return std::nullopt;
        }
        const QString prefix = rule->section + QLatin1Char('.') + *driver + QLatin1Char('.');
        if (done.contains(prefix))
            continue;
        done.insert(prefix);
        if (std::any_of(rule->commandKeys.cbegin(), rule->commandKeys.cend(),
                        [&](const QString &command) { return allowed.settings.contains(prefix + command); }))
            continue;
        for (const Override &o : rule->neutralised)
            overrides.append({prefix + o.key, o.value});
    }
    if (mode == Mode::automatic)
        overrides += QList<Override>(std::begin(kOffline), std::end(kOffline));
    return overrides;
}

QString fingerprintOf(const QList<QByteArray> &parts)
{
    return RepositoryProgram::fingerprintOf({}, parts);
}

// The files inside `roots` that `value` may name, each with what is there now: its bytes, or
// why there are none. A command such as "sh tools/fmt.sh" runs a script the repository ships;
// a yes for the command must not cover a rewritten script. Every word is taken as a path
// relative to `base` (where git runs a configured command), an option's value after "=" too; a
// word that names nothing in the repository adds only that, so a file appearing there later is
// a change as well. Read through the guarded reader: a link out of the repository, a FIFO or a
// device is never read.
QList<QByteArray> filesNamedBy(const QByteArray &value, const QString &base, const QStringList &roots)
{
    constexpr int kMaxWords = 64;
    constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    QList<QByteArray> parts;
    QStringList words;
    for (const QString &word : QString::fromUtf8(value).split(QRegularExpression(QStringLiteral("[\\s'\"]+")),
                                                             Qt::SkipEmptyParts)) {
        words.append(word);
        if (const qsizetype equals = word.indexOf(QLatin1Char('=')); equals >= 0)
            words.append(word.mid(equals + 1));
    }
    for (qsizetype i = 0; i < words.size() && i < kMaxWords; ++i) {
        if (base.isEmpty() || words.at(i).isEmpty())
            continue;
        const QString path = QDir::cleanPath(QDir(base).absoluteFilePath(words.at(i)));
        for (const QString &root : roots) {
            if (root.isEmpty() || !(path + QLatin1Char('/')).startsWith(root + QLatin1Char('/')))
                continue;
            const FileAccess::ReadResult read = FileAccess::readRegularFileWithin(path, root, kMaxFileBytes);
            parts << FileName::encode(path) << QByteArray::number(int(read.status)) << QByteArray::number(read.size)
                  << read.bytes;
            break;
        }
    }
    return parts;
}

// Hooks git would run from `folder` for `action`: of the names git runs a hook by, those that are
// executable files there. Git looks a hook up by its name and never lists the folder, so neither
// does this: a file called anything else never runs, never shows, and can crowd nothing out.
// Each is known by its name and its bytes (read through the guarded reader: a hook may be a
// link to anywhere, a FIFO or a device is never read), so a yes stops covering it once its
// content changes, whatever its size and times say, and a new hook is a new program.
QList<RepositoryProgram> hooksIn(const QString &folder, GitAction action)
{
    constexpr qint64 kMaxHookBytes = 16 * 1024 * 1024;
    QList<RepositoryProgram> hooks;
    for (const QString &name : GitActions::hookNames()) {
        if (!GitActions::runsHook(action, name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray encoded = FileName::encode(path);
        struct stat info {};
        if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(encoded.constData(), X_OK) != 0)
            continue;
        const FileAccess::ReadResult read = FileAccess::readRegularFile(path, kMaxHookBytes);
        // Unreadable or over the cap: what can be known of it still counts, and the name of the
        // file it leads to, so it is asked about again whenever any of that changes.
        const QString target = QFileInfo(path).canonicalFilePath();
        hooks.append({name + QStringLiteral(" hook"), path, folder,
                      fingerprintOf({"hook", FileName::encode(name), encoded, FileName::encode(target),
                                     QByteArray::number(int(read.status)), QByteArray::number(read.size),
                                     QByteArray::number(qint64(info.st_size)), read.bytes}),
                      true});
    }
    return hooks;
}

QString hooksFolder(const QString &value, const QString &workingDirectory);

// The last core.hooksPath a configuration file sets, read as git reads a plain file (sections
// and keys without regard to case, a value up to a comment, quotes taken off); nullopt when it
// sets none.
std::optional<QByteArray> hooksPathIn(const QByteArray &config)
{
    std::optional<QByteArray> found;
    bool inCore = false;
    for (QByteArray line : config.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            inCore = close > 0 && line.mid(1, close - 1).trimmed().toLower() == "core";
            line = close > 0 ? line.mid(close + 1).trimmed() : QByteArray();
        }
        const qsizetype equals = line.indexOf('=');
        if (!inCore || equals < 0 || line.left(equals).trimmed().toLower() != "hookspath")
            continue;
        QByteArray value;
        bool quoted = false;
        for (const char c : line.mid(equals + 1).trimmed()) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '#' || c == ';'))
                break;
            else
                value += c;
        }
        found = value.trimmed();
    }
    return found;
}

// What a push to the folder a remote's address names runs there, each by its bytes: that
// repository's configuration (which names its hooks folder and any program of its own) and the
// hooks in the folder that configuration names, else its own hooks folder (a bare repository's,
// or a working tree's .git one). A yes for that remote holds for all of it as it was, and a
// change to any of it asks again.
QList<QByteArray> hooksOfFolderRemote(const QByteArray &address, const QString &base)
{
    QString folder = FileName::decode(address);
    if (folder.startsWith(QLatin1String("file://")))
        folder = folder.mid(7);
    folder = QDir::cleanPath(QDir(base).absoluteFilePath(folder));
    constexpr qint64 kMaxConfigBytes = 1024 * 1024;
    QList<QByteArray> parts;
    for (const QString &gitFolder : {folder, folder + QStringLiteral("/.git")}) {
        if (!QFileInfo(gitFolder + QStringLiteral("/hooks")).isDir()
            && !QFileInfo(gitFolder + QStringLiteral("/config")).isFile())
            continue;
        const FileAccess::ReadResult config =
            FileAccess::readRegularFile(gitFolder + QStringLiteral("/config"), kMaxConfigBytes);
        parts << "config" << QByteArray::number(int(config.status)) << QByteArray::number(config.size) << config.bytes;
        QStringList hooksFolders{gitFolder + QStringLiteral("/hooks")};
        if (const std::optional<QByteArray> hooksPath = hooksPathIn(config.bytes); hooksPath && !hooksPath->isEmpty()) {
            // Relative to where git on that side runs: its git folder, or its working tree.
            const QString named = FileName::decode(*hooksPath);
            hooksFolders = {hooksFolder(named, gitFolder), hooksFolder(named, folder)};
        }
        for (const QString &hooks : hooksFolders) {
            parts << FileName::encode(hooks);
            for (const RepositoryProgram &hook : hooksIn(hooks, GitAction::push))
                parts << hook.fingerprint.toLatin1();
        }
        break;
    }
    return parts;
}

// The folder a hooks path names, as git finds it: relative to the working tree's top level.
QString hooksFolder(const QString &value, const QString &workingDirectory)
{
    QString folder = FileName::decode(value.toUtf8());
    if (folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir(workingDirectory).filePath(folder));
}

} // namespace

QList<ProgramSettings::Entry> ProgramSettings::parse(const QByteArray &listingZ, bool withOrigins,
                                                     const QString &workingDirectory)
{
    QList<Entry> entries;
    // "scope\0[origin\0]key\nvalue\0" per entry ("scope\0[origin\0]key\0" without a value).
    const QList<QByteArray> fields = listingZ.split('\0');
    const qsizetype width = withOrigins ? 3 : 2;
    for (qsizetype i = 0; i + width - 1 < fields.size(); i += width) {
        Entry entry;
        entry.scope = fields.at(i);
        if (withOrigins) {
            const QByteArray &origin = fields.at(i + 1);
            entry.origin = FileName::decode(origin.startsWith("file:") ? origin.mid(5) : origin);
            if (origin.startsWith("file:") && !QDir::isAbsolutePath(entry.origin))
                entry.origin = QDir::cleanPath(QDir(workingDirectory).filePath(entry.origin));
        }
        const QByteArray &item = fields.at(i + width - 1);
        const qsizetype lineEnd = item.indexOf('\n');
        entry.key = lineEnd < 0 ? item : item.left(lineEnd);
        entry.hasValue = lineEnd >= 0;
        if (entry.hasValue)
            entry.value = item.mid(lineEnd + 1);
        entries.append(entry);
    }
    return entries;
}

std::optional<QList<GitRunner::ConfigOverride>> ProgramSettings::automaticOverrides(const QList<Entry> &entries,
                                                                                   const QProcessEnvironment &env,
                                                                                   QString *error)
{
    return overridesFor(entries, Mode::automatic, env, error);
}

std::optional<QList<GitRunner::ConfigOverride>> ProgramSettings::declinedOverrides(const QList<Entry> &entries,
                                                                                  const QProcessEnvironment &env,
                                                                                  QString *error, GitAction action)
{
    return overridesFor(entries, Mode::declined, env, error, action);
}

std::optional<QList<GitRunner::ConfigOverride>> ProgramSettings::allowedOverrides(
    const QList<Entry> &entries, const QProcessEnvironment &env, const QList<RepositoryProgram> &yes, QString *error,
    GitAction action)
{
    Allowed allowed;
    for (const RepositoryProgram &program : yes) {
        allowed.settings.insert(program.setting);
        allowed.hooks = allowed.hooks || program.hook || program.setting == kHooksOff.key;
    }
    return overridesFor(entries, Mode::allowed, env, error, action, allowed);
}

QList<GitRunner::ConfigOverride> ProgramSettings::asShown(const QList<Entry> &entries,
                                                         const QList<RepositoryProgram> &yes)
{
    // The repository's last value of each key (the one git uses), by the name the question gave it.
    QHash<QString, const Entry *> last;
    for (const Entry &entry : entries) {
        const std::optional<KeyParts> key = ConfigKey::split(entry.key);
        if (key && !isUsersScope(entry.scope) && entry.hasValue)
            last.insert(settingOf(*key, entry.key), &entry);
    }
    QList<Override> overrides;
    for (const RepositoryProgram &program : yes) {
        const Entry *entry = last.value(program.setting);
        if (program.hook || program.localPath || !entry)
            continue;
        const std::optional<KeyParts> key = ConfigKey::split(entry->key);
        const ProgramKey *listed = programKey(*key);
        // A list (credential helpers) only grows by a value given after the files, and a value
        // that is not text cannot be carried: those stay as git reads them.
        const std::optional<QString> value = GitText::decodeUtf8(entry->value);
        const std::optional<QString> name = GitText::decodeUtf8(entry->key);
        if ((listed && listed->list) || !value || !name)
            continue;
        overrides.append({program.setting == QString::fromUtf8(entry->key) ? *name : program.setting, *value});
    }
    return overrides;
}

QList<GitRunner::ConfigOverride> ProgramSettings::everyRun()
{
    QList<Override> overrides;
    for (const auto &[key, value] : KnownSafeSettings::everyRunValues())
        overrides.append({key, value});
    return overrides;
}

QList<RepositoryProgram> ProgramSettings::named(const QList<Entry> &entries, const QString &gitDirectory,
                                                const QString &workingDirectory, GitAction action)
{
    QList<RepositoryProgram> programs;
    const unsigned usable = GitActions::uses(action);
    // Where git runs a configured command, and the folders whose files a value may name.
    const QString base = workingDirectory.isEmpty() ? gitDirectory : workingDirectory;
    QStringList roots;
    for (const QString &folder : {workingDirectory, gitDirectory}) {
        if (const QString real = QFileInfo(folder).canonicalFilePath(); !folder.isEmpty() && !real.isEmpty())
            roots << QDir::cleanPath(folder) << real;
    }
    // The hooks folder git uses: the last core.hooksPath of any scope, else the git folder's own.
    std::optional<Entry> hooksPath;
    for (const Entry &entry : entries) {
        const std::optional<KeyParts> key = ConfigKey::split(entry.key);
        if (!key)
            continue;
        const ProgramKey *program = programKey(*key);
        if (program && key->section == "core" && key->variable == "hookspath" && entry.hasValue)
            hooksPath = entry;
        if (isUsersScope(entry.scope))
            continue;
        const bool named = program || driverRule(*key);
        // An empty value names no program (for a helper it empties the list).
        if ((named && entry.value.isEmpty()) || (!named && needsNoQuestion(entry)))
            continue;
        const bool local = KnownSafeSettings::isLocalAddress(entry.key, entry.value);
        const unsigned uses =
            local ? unsigned(KnownSafeSettings::kRemote) : KnownSafeSettings::classify(entry.key).uses;
        if (!(uses & usable))
            continue;
        const QString fingerprint =
            fingerprintOf(QList<QByteArray>{entry.key, entry.value, FileName::encode(entry.origin)}
                          + filesNamedBy(entry.value, base, roots)
                          + (local ? hooksOfFolderRemote(entry.value, base) : QList<QByteArray>()));
        QString setting = settingOf(*key, entry.key);
        if (local)
            setting += QStringLiteral(" (not a network address: a push there runs that repository's hooks)");
        programs.append({setting, QString::fromUtf8(entry.value), entry.origin, fingerprint});
    }
    if (!hooksPath) {
        if (!gitDirectory.isEmpty())
            programs += hooksIn(gitDirectory + QStringLiteral("/hooks"), action);
    } else if (!isUsersScope(hooksPath->scope) && !hooksPath->value.isEmpty()) {
        programs += hooksIn(hooksFolder(QString::fromUtf8(hooksPath->value), base), action);
    }
    return programs;
}
