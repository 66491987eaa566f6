#include "KnownSafeSettings.h"
#include "ConfigKey.h"

#include <QRegularExpression>

namespace {

// Keys as git lists them; "*" stands for one name of the repository's choosing (a remote, a
// branch). Each runs nothing and sends nothing: how files are compared and stored, who the
// author is, which branch follows which remote, how output looks.
const char *const kSafe[] = {
    // core's plain switches
    "core.repositoryformatversion", "core.filemode", "core.bare", "core.logallrefupdates", "core.ignorecase",
    "core.precomposeunicode", "core.symlinks", "core.autocrlf", "core.eol", "core.safecrlf", "core.quotepath",
    "core.whitespace", "core.abbrev", "core.compression", "core.loosecompression", "core.trustctime",
    "core.checkstat", "core.untrackedcache", "core.splitindex", "core.preloadindex", "core.sparsecheckout",
    "core.sparsecheckoutcone", "core.commentchar", "core.commentstring", "core.warnambiguousrefs",
    "core.multipackindex", "core.commitgraph", "core.bigfilethreshold", "core.deltabasecachelimit",
    "core.packedgitlimit", "core.packedgitwindowsize", "core.checkroundtripencoding", "core.protecthfs",
    // the format of the repository itself
    "extensions.objectformat", "extensions.worktreeconfig", "extensions.refstorage", "index.version",
    "index.skiphash", "lfs.repositoryformatversion", "gc.auto", "gc.autodetach",
    // where fetched branches go and which branch follows which (the addresses: see isSafe)
    "remote.*.url", "remote.*.pushurl", "remote.*.fetch", "remote.*.tagopt", "remote.*.prune",
    "remote.*.skipdefaultupdate", "remote.*.skipfetchall", "branch.*.remote", "branch.*.merge",
    "branch.*.rebase", "branch.*.pushremote", "branch.*.description", "submodule.*.url", "submodule.*.active",
    "pull.rebase", "pull.ff", "push.default", "push.autosetupremote", "fetch.prune", "fetch.prunetags",
    "init.defaultbranch",
    // who writes, and how text looks
    "user.name", "user.email", "author.name", "author.email", "committer.name", "committer.email",
    // signing with the user's own key and program (a program the repository names is asked about)
    "commit.gpgsign", "tag.gpgsign", "user.signingkey",
    "i18n.commitencoding", "i18n.logoutputencoding", "merge.conflictstyle", "merge.ff", "rebase.autosquash",
    "rebase.autostash", "diff.algorithm", "diff.renames", "diff.mnemonicprefix", "diff.colormoved",
    "status.showuntrackedfiles", "status.branch", "status.short", "commit.verbose", "color.*", "color.*.*",
    "advice.*", "gui.*",
    // an included file's own entries are listed and judged one by one as the repository's
    "include.path", "includeif.*.path",
};

using ListedKey = ConfigKey;

// "color.*" matches any variable of the section; "color.*.*" any named one.
bool matchesPattern(const char *pattern, const ListedKey &key)
{
    const std::optional<ListedKey> p = ConfigKey::split(QByteArray(pattern));
    if (p->section != key.section || p->hasName != key.hasName)
        return false;
    if (p->hasName && p->name != "*" && p->name != key.name)
        return false;
    return p->variable == "*" || p->variable == key.variable;
}

bool isAddressKeyOf(const ListedKey &key)
{
    return key.hasName
        && ((key.section == "remote" && (key.variable == "url" || key.variable == "pushurl"))
            || (key.section == "submodule" && key.variable == "url"));
}

// The first proxy the environment names, which git uses when no configuration names one.
QString proxyOfEnvironment(const QProcessEnvironment &env)
{
    for (const char *name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "http_proxy"}) {
        const QString value = env.value(QLatin1String(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

bool KnownSafeSettings::isLocalAddress(const QByteArray &key, const QByteArray &value)
{
    const std::optional<ListedKey> parts = ConfigKey::split(key);
    return parts && isAddressKeyOf(*parts) && isLocalLocation(value);
}

bool KnownSafeSettings::isLocalLocation(const QByteArray &value)
{
    // A network address: scheme://host… over a network transport, or ssh's "host:path" (a
    // colon before any slash). Everything else git reads as a folder on this machine, and
    // "file://", an unknown transport or a remote helper ("x::…") is no network address either.
    static const QRegularExpression network(QStringLiteral("^(https?|ssh|git|git\\+ssh|ssh\\+git)://[^/]"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString address = QString::fromUtf8(value);
    if (network.match(address).hasMatch())
        return false;
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    const bool scpLike = colon > 0 && (slash < 0 || colon < slash) && !address.contains(QLatin1String("::"))
        && !address.contains(QLatin1String("://"));
    return !scpLike;
}

bool KnownSafeSettings::isSafe(const QByteArray &key, const QByteArray &value)
{
    const std::optional<ListedKey> parts = ConfigKey::split(key);
    if (!parts)
        return false;
    if (isAddressKeyOf(*parts))
        return !isLocalAddress(key, value);
    for (const char *pattern : kSafe)
        if (matchesPattern(pattern, *parts))
            return true;
    return false;
}

std::optional<QString> KnownSafeSettings::neutralFor(const QByteArray &key, const QProcessEnvironment &env)
{
    const std::optional<ListedKey> parts = ConfigKey::split(key);
    if (!parts)
        return QString();
    const QByteArray &section = parts->section;
    const QByteArray &variable = parts->variable;
    // Each rule adds a URL rewrite; a later value cannot take an earlier one back, and an empty
    // prefix would rewrite every address.
    if (section == "url" && (variable == "insteadof" || variable == "pushinsteadof"))
        return std::nullopt;
    if (variable == "sslverify")
        return QStringLiteral("true");
    // An empty proxy is "none"; git would otherwise take the environment's.
    if ((section == "http" || section == "remote") && variable == "proxy")
        return proxyOfEnvironment(env);
    if (section == "http" && variable == "savecookies")
        return QStringLiteral("false");
    if (section == "core" && variable == "protectntfs")
        return QStringLiteral("true");
    return QString();
}
