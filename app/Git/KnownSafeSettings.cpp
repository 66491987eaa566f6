#include "KnownSafeSettings.h"
#include "ConfigKey.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace {

using KnownSafeSettings::Class;
using KnownSafeSettings::kAnyAction;
using KnownSafeSettings::kMerge;
using KnownSafeSettings::kNoAction;
using KnownSafeSettings::kRecord;
using KnownSafeSettings::kRemote;
using KnownSafeSettings::kTree;

struct Row {
    const char *key; ///< as `git help --config` spells it: "<...>" a name of the user's choosing, "*" any variable
    Class kind;
    unsigned uses;
    const char *everyRun;
};

constexpr Row safe(const char *key) { return {key, Class::safe, kAnyAction, nullptr}; }
constexpr Row asked(const char *key, unsigned uses) { return {key, Class::asked, uses, nullptr}; }
constexpr Row neutralised(const char *key, const char *everyRun = nullptr)
{
    return {key, Class::neutralised, kAnyAction, everyRun};
}

// Every variable `git help --config` lists, section by section, then the few that git or its
// companions write and this git does not list. Safe: the repository's own format, housekeeping
// and performance (gc, maintenance, pack, repack, rerere, index, commit graphs, features), who
// writes and how output looks, which branch follows which remote, and what only the receiving
// or serving side of a remote reads. Asked: whatever can run a program, reach a network or a file
// outside the repository, or change what git writes or sends; each with the parts of git's work
// that can use it. Neutralised: what every run sets itself (the file-system monitor, the
// transports GIT_ALLOW_PROTOCOL names, where git works: the runs name the git folder and the
// working tree found at open, which no core.worktree or core.bare overrides; no recursion into
// submodules: a submodule's own git folder holds a configuration of its own). Keys git reads
// only from the user's own files (safe.*, trace2.*) are safe here because a repository's value is
// ignored.
const Row kRows[] = {
    // add
    safe("add.ignoreErrors"), safe("add.interactive.useBuiltin"),
    // advice
    safe("advice.addEmbeddedRepo"), safe("advice.addEmptyPathspec"), safe("advice.addIgnoredFile"),
    safe("advice.amWorkDir"), safe("advice.ambiguousFetchRefspec"), safe("advice.checkoutAmbiguousRemoteBranchName"),
    safe("advice.commitBeforeMerge"), safe("advice.detachedHead"), safe("advice.fetchShowForcedUpdates"),
    safe("advice.graftFileDeprecated"), safe("advice.ignoredHook"), safe("advice.implicitIdentity"),
    safe("advice.nestedTag"), safe("advice.objectNameWarning"), safe("advice.pushAlreadyExists"),
    safe("advice.pushFetchFirst"), safe("advice.pushNeedsForce"), safe("advice.pushNonFFCurrent"),
    safe("advice.pushNonFFMatching"), safe("advice.pushNonFastForward"), safe("advice.pushRefNeedsUpdate"),
    safe("advice.pushUnqualifiedRefName"), safe("advice.pushUpdateRejected"), safe("advice.resetNoRefresh"),
    safe("advice.resolveConflict"), safe("advice.rmHints"), safe("advice.sequencerInUse"),
    safe("advice.setUpstreamFailure"), safe("advice.skippedCherryPicks"), safe("advice.statusAheadBehindWarning"),
    safe("advice.statusHints"), safe("advice.statusUoption"), safe("advice.submoduleAlternateErrorStrategyDie"),
    safe("advice.submodulesNotUpdated"), safe("advice.suggestDetachingHead"), safe("advice.updateSparsePath"),
    safe("advice.waitingForEditor"),
    // alias
    asked("alias.*", kNoAction),
    // am
    safe("am.keepcr"), safe("am.threeWay"),
    // apply
    safe("apply.ignoreWhitespace"), safe("apply.whitespace"),
    // author
    safe("author.email"), safe("author.name"),
    // blame
    safe("blame.blankBoundary"), safe("blame.coloring"), safe("blame.date"), safe("blame.markIgnoredLines"),
    safe("blame.markUnblamableLines"), safe("blame.showEmail"), safe("blame.showRoot"),
    asked("blame.ignoreRevsFile", kNoAction),
    // branch
    safe("branch.<name>.description"), safe("branch.<name>.merge"), safe("branch.<name>.pushRemote"),
    safe("branch.<name>.rebase"), safe("branch.<name>.remote"), safe("branch.autoSetupMerge"),
    safe("branch.autoSetupRebase"), safe("branch.sort"),
    asked("branch.<name>.mergeOptions", kMerge),
    // browser
    asked("browser.<tool>.cmd", kNoAction),
    asked("browser.<tool>.path", kNoAction),
    // bundle
    safe("bundle.mode"), safe("bundle.version"),
    asked("bundle.*", kRemote),
    asked("bundle.<id>.*", kRemote),
    asked("bundle.<id>.uri", kRemote),
    // checkout
    safe("checkout.defaultRemote"), safe("checkout.guess"), safe("checkout.thresholdForParallelism"),
    safe("checkout.workers"),
    // clean
    safe("clean.requireForce"),
    // clone
    safe("clone.defaultRemoteName"), safe("clone.filterSubmodules"), safe("clone.rejectShallow"),
    // color
    safe("color.advice"), safe("color.advice.hint"), safe("color.blame.highlightRecent"),
    safe("color.blame.repeatedLines"), safe("color.branch"), safe("color.branch.current"), safe("color.branch.local"),
    safe("color.branch.plain"), safe("color.branch.remote"), safe("color.branch.reset"),
    safe("color.branch.upstream"), safe("color.branch.worktree"), safe("color.decorate.HEAD"),
    safe("color.decorate.branch"), safe("color.decorate.grafted"), safe("color.decorate.remoteBranch"),
    safe("color.decorate.stash"), safe("color.decorate.tag"), safe("color.diff"), safe("color.diff.commit"),
    safe("color.diff.context"), safe("color.diff.contextBold"), safe("color.diff.contextDimmed"),
    safe("color.diff.frag"), safe("color.diff.func"), safe("color.diff.meta"), safe("color.diff.new"),
    safe("color.diff.newBold"), safe("color.diff.newDimmed"), safe("color.diff.newMoved"),
    safe("color.diff.newMovedAlternative"), safe("color.diff.newMovedAlternativeDimmed"),
    safe("color.diff.newMovedDimmed"), safe("color.diff.old"), safe("color.diff.oldBold"),
    safe("color.diff.oldDimmed"), safe("color.diff.oldMoved"), safe("color.diff.oldMovedAlternative"),
    safe("color.diff.oldMovedAlternativeDimmed"), safe("color.diff.oldMovedDimmed"), safe("color.diff.plain"),
    safe("color.diff.whitespace"), safe("color.grep"), safe("color.grep.column"), safe("color.grep.context"),
    safe("color.grep.filename"), safe("color.grep.function"), safe("color.grep.lineNumber"), safe("color.grep.match"),
    safe("color.grep.matchContext"), safe("color.grep.matchSelected"), safe("color.grep.selected"),
    safe("color.grep.separator"), safe("color.interactive"), safe("color.interactive.error"),
    safe("color.interactive.header"), safe("color.interactive.help"), safe("color.interactive.plain"),
    safe("color.interactive.prompt"), safe("color.interactive.reset"), safe("color.pager"), safe("color.push"),
    safe("color.push.error"), safe("color.remote"), safe("color.remote.error"), safe("color.remote.hint"),
    safe("color.remote.success"), safe("color.remote.warning"), safe("color.showBranch"), safe("color.status"),
    safe("color.status.added"), safe("color.status.branch"), safe("color.status.changed"),
    safe("color.status.header"), safe("color.status.localBranch"), safe("color.status.noBranch"),
    safe("color.status.remoteBranch"), safe("color.status.unmerged"), safe("color.status.untracked"),
    safe("color.status.updated"), safe("color.transport"), safe("color.transport.rejected"), safe("color.ui"),
    // column
    safe("column.branch"), safe("column.clean"), safe("column.status"), safe("column.tag"), safe("column.ui"),
    // commit
    // What a commit writes is what the user typed: the program gives --cleanup=verbatim (and
    // commit.cleanup=verbatim to an operation's --continue), so cleanup and the comment
    // character change nothing; status and verbose shape only an editor's template, and -m
    // never uses a template. Signing runs a program and adds to what is written: asked.
    safe("commit.cleanup"), safe("commit.status"), safe("commit.verbose"),
    asked("commit.gpgSign", kRecord),
    asked("commit.template", kRecord),
    // commitGraph
    safe("commitGraph.generationVersion"), safe("commitGraph.maxNewFilters"), safe("commitGraph.readChangedPaths"),
    // committer
    safe("committer.email"), safe("committer.name"),
    // completion
    safe("completion.commands"),
    // core. commentChar is read only by a cleanup that strips comments, and the program's commits
    // keep the message verbatim. Line endings (autocrlf, eol, safecrlf) are the repository's
    // declared format, which its .gitattributes sets alike.
    safe("core.abbrev"), safe("core.autocrlf"), safe("core.bare"), safe("core.bigFileThreshold"),
    safe("core.checkRoundtripEncoding"), safe("core.commentChar"), safe("core.commitGraph"),
    safe("core.compression"), safe("core.createObject"), safe("core.deltaBaseCacheLimit"), safe("core.eol"),
    safe("core.fileMode"), safe("core.filesRefLockTimeout"), safe("core.fsync"), safe("core.fsyncMethod"),
    safe("core.fsyncObjectFiles"), safe("core.hideDotFiles"), safe("core.ignoreCase"), safe("core.logAllRefUpdates"),
    safe("core.looseCompression"), safe("core.multiPackIndex"), safe("core.notesRef"), safe("core.packedGitLimit"),
    safe("core.packedGitWindowSize"), safe("core.packedRefsTimeout"), safe("core.precomposeUnicode"),
    safe("core.preferSymlinkRefs"), safe("core.preloadIndex"), safe("core.protectHFS"), safe("core.quotePath"),
    safe("core.repositoryFormatVersion"), safe("core.restrictinheritedhandles"), safe("core.safecrlf"),
    safe("core.sparseCheckout"), safe("core.sparseCheckoutCone"), safe("core.splitIndex"), safe("core.symlinks"),
    safe("core.unsetenvvars"), safe("core.untrackedCache"), safe("core.useReplaceRefs"),
    safe("core.warnAmbiguousRefs"), safe("core.whitespace"),
    asked("core.alternateRefsCommand", kRemote),
    asked("core.alternateRefsPrefixes", kRemote),
    asked("core.askPass", kRemote),
    asked("core.attributesFile", kTree),
    asked("core.editor", kRecord | kMerge),
    asked("core.excludesFile", kTree),
    // Each index refresh first asks the configured monitor what changed; "false" means none (the
    // builtin daemon included). It changes no result, only how git learns what changed.
    neutralised("core.fsmonitor", "false"),
    neutralised("core.fsmonitorHookVersion"),
    // How git notices a changed file is git's own default on every run: with the repository's
    // looser rule (stat data compared minimally, change times ignored, every file taken as
    // unchanged) a same-size rewrite with its time put back would show nowhere.
    neutralised("core.checkStat", "default"),
    neutralised("core.ignoreStat", "false"),
    neutralised("core.trustctime", "true"),
    asked("core.gitProxy", kRemote),
    asked("core.hooksPath", kAnyAction),
    asked("core.pager", kNoAction),
    asked("core.protectNTFS", kAnyAction),
    asked("core.sharedRepository", kAnyAction),
    asked("core.sshCommand", kRemote),
    // Git reads it only from the repository's own file, so no value of ours reaches it; every run
    // in a repository names the working tree found at open (GIT_WORK_TREE), which it yields to.
    neutralised("core.worktree"),
    // credential
    asked("credential.<url>.*", kRemote),
    asked("credential.helper", kRemote),
    asked("credential.protectProtocol", kRemote),
    asked("credential.sanitizePrompt", kRemote),
    asked("credential.useHttpPath", kRemote),
    asked("credential.username", kRemote),
    // credentialCache
    asked("credentialCache.ignoreSIGHUP", kRemote),
    // credentialStore
    asked("credentialStore.lockTimeoutMS", kRemote),
    // diff
    // A pattern the repository writes is run over every line git shows, and a catastrophic one
    // holds git on the processor for as long as it likes; an order file is read from wherever it
    // names. None runs in the program's own reads, and the program never asks git for word
    // diffs: neutralised with values git accepts (neutralFor).
    asked("diff.<driver>.wordRegex", kNoAction),
    asked("diff.<driver>.xfuncname", kNoAction),
    asked("diff.wordRegex", kNoAction),
    safe("diff.<driver>.binary"), safe("diff.<driver>.cachetextconv"), safe("diff.algorithm"), safe("diff.autoRefreshIndex"), safe("diff.colorMoved"),
    safe("diff.colorMovedWS"), safe("diff.context"), safe("diff.dirstat"), safe("diff.ignoreSubmodules"),
    safe("diff.indentHeuristic"), safe("diff.interHunkContext"), safe("diff.mnemonicPrefix"), safe("diff.noprefix"),
    safe("diff.relative"), safe("diff.renameLimit"), safe("diff.renames"), safe("diff.statGraphWidth"),
    safe("diff.submodule"), safe("diff.suppressBlankEmpty"), safe("diff.wsErrorHighlight"),
    asked("diff.<driver>.command", kTree),
    asked("diff.<driver>.textconv", kTree),
    asked("diff.external", kNoAction),
    asked("diff.guitool", kNoAction),
    asked("diff.orderFile", kNoAction),
    asked("diff.tool", kNoAction),
    // difftool
    asked("difftool.<tool>.cmd", kNoAction),
    asked("difftool.<tool>.path", kNoAction),
    asked("difftool.prompt", kNoAction),
    asked("difftool.trustExitCode", kNoAction),
    // extensions
    safe("extensions.objectFormat"), safe("extensions.worktreeConfig"),
    // fastimport
    safe("fastimport.unpackLimit"),
    // feature
    safe("feature.*"), safe("feature.experimental"), safe("feature.manyFiles"),
    // fetch
    safe("fetch.fsck.<msg-id>"), safe("fetch.fsckObjects"), safe("fetch.negotiationAlgorithm"), safe("fetch.output"),
    safe("fetch.parallel"), safe("fetch.prune"), safe("fetch.pruneTags"),
    safe("fetch.showForcedUpdates"), safe("fetch.unpackLimit"), safe("fetch.writeCommitGraph"),
    asked("fetch.fsck.skipList", kRemote),
    // A fetch that brings new submodule commits goes on inside each submodule, whose own git
    // folder names programs of its own; no run of the program's recurses (GitRunner passes
    // git's command-line refusal, which beats every key).
    neutralised("fetch.recurseSubmodules", "false"),
    // filter
    asked("filter.<driver>.clean", kTree),
    asked("filter.<driver>.smudge", kTree),
    // format
    // format-patch alone reads these (signOff included), and the program never runs it.
    safe("format.attach"), safe("format.cc"), safe("format.coverFromDescription"), safe("format.coverLetter"),
    safe("format.encodeEmailHeaders"), safe("format.filenameMaxLength"), safe("format.forceInBodyFrom"),
    safe("format.from"), safe("format.headers"), safe("format.notes"), safe("format.numbered"),
    safe("format.outputDirectory"), safe("format.pretty"), safe("format.signOff"), safe("format.signature"),
    safe("format.subjectPrefix"), safe("format.suffix"), safe("format.thread"), safe("format.to"),
    safe("format.useAutoBase"),
    asked("format.signatureFile", kNoAction),
    // fsck
    safe("fsck.badDate"), safe("fsck.badDateOverflow"), safe("fsck.badEmail"), safe("fsck.badFilemode"),
    safe("fsck.badName"), safe("fsck.badObjectSha1"), safe("fsck.badParentSha1"), safe("fsck.badTagName"),
    safe("fsck.badTimezone"), safe("fsck.badTree"), safe("fsck.badTreeSha1"), safe("fsck.badType"),
    safe("fsck.duplicateEntries"), safe("fsck.emptyName"), safe("fsck.extraHeaderEntry"), safe("fsck.fullPathname"),
    safe("fsck.gitattributesBlob"), safe("fsck.gitattributesLarge"), safe("fsck.gitattributesLineLength"),
    safe("fsck.gitattributesMissing"), safe("fsck.gitattributesSymlink"), safe("fsck.gitignoreSymlink"),
    safe("fsck.gitmodulesBlob"), safe("fsck.gitmodulesLarge"), safe("fsck.gitmodulesMissing"),
    safe("fsck.gitmodulesName"), safe("fsck.gitmodulesParse"), safe("fsck.gitmodulesPath"),
    safe("fsck.gitmodulesSymlink"), safe("fsck.gitmodulesUpdate"), safe("fsck.gitmodulesUrl"), safe("fsck.hasDot"),
    safe("fsck.hasDotdot"), safe("fsck.hasDotgit"), safe("fsck.mailmapSymlink"), safe("fsck.missingAuthor"),
    safe("fsck.missingCommitter"), safe("fsck.missingEmail"), safe("fsck.missingNameBeforeEmail"),
    safe("fsck.missingObject"), safe("fsck.missingSpaceBeforeDate"), safe("fsck.missingSpaceBeforeEmail"),
    safe("fsck.missingTag"), safe("fsck.missingTagEntry"), safe("fsck.missingTaggerEntry"), safe("fsck.missingTree"),
    safe("fsck.missingType"), safe("fsck.missingTypeEntry"), safe("fsck.multipleAuthors"), safe("fsck.nulInCommit"),
    safe("fsck.nulInHeader"), safe("fsck.nullSha1"), safe("fsck.treeNotSorted"),
    safe("fsck.unknownType"), safe("fsck.unterminatedHeader"), safe("fsck.zeroPaddedDate"),
    safe("fsck.zeroPaddedFilemode"),
    asked("fsck.skipList", kNoAction),
    // fsmonitor
    neutralised("fsmonitor.allowRemote"),
    neutralised("fsmonitor.socketDir"),
    // gc. The program's own runs start no housekeeping: git's automatic gc detaches itself from
    // the run that started it (setsid), out of the process group the program ends, and may
    // prune or repack for minutes after the app is gone. The user's own git still does it.
    neutralised("gc.auto", "0"),
    safe("gc.<pattern>.reflogExpire"), safe("gc.<pattern>.reflogExpireUnreachable"), safe("gc.aggressiveDepth"),
    safe("gc.aggressiveWindow"), safe("gc.autoDetach"), safe("gc.autoPackLimit"),
    safe("gc.bigPackThreshold"), safe("gc.cruftPacks"), safe("gc.logExpiry"), safe("gc.packRefs"),
    safe("gc.pruneExpire"), safe("gc.reflogExpire"), safe("gc.reflogExpireUnreachable"), safe("gc.rerereResolved"),
    safe("gc.rerereUnresolved"), safe("gc.worktreePruneExpire"), safe("gc.writeCommitGraph"),
    // gitcvs
    asked("gitcvs.allBinary", kNoAction),
    asked("gitcvs.commitMsgAnnotation", kNoAction),
    asked("gitcvs.dbDriver", kNoAction),
    asked("gitcvs.dbName", kNoAction),
    asked("gitcvs.dbPass", kNoAction),
    asked("gitcvs.dbTableNamePrefix", kNoAction),
    asked("gitcvs.dbUser", kNoAction),
    asked("gitcvs.enabled", kNoAction),
    asked("gitcvs.logFile", kNoAction),
    asked("gitcvs.usecrlfattr", kNoAction),
    // gitweb
    safe("gitweb.avatar"), safe("gitweb.blame"), safe("gitweb.category"), safe("gitweb.description"),
    safe("gitweb.grep"), safe("gitweb.highlight"), safe("gitweb.owner"), safe("gitweb.patches"),
    safe("gitweb.pickaxe"), safe("gitweb.remote_heads"), safe("gitweb.showSizes"), safe("gitweb.snapshot"),
    safe("gitweb.url"),
    // gpg
    safe("gpg.format"), safe("gpg.minTrustLevel"),
    asked("gpg.<format>.program", kRecord | kRemote),
    asked("gpg.program", kRecord | kRemote),
    asked("gpg.ssh.allowedSignersFile", kRecord | kRemote),
    asked("gpg.ssh.defaultKeyCommand", kRecord | kRemote),
    asked("gpg.ssh.revocationFile", kRecord | kRemote),
    // grep
    safe("grep.column"), safe("grep.extendedRegexp"), safe("grep.fallbackToNoIndex"), safe("grep.fullName"),
    safe("grep.lineNumber"), safe("grep.patternType"), safe("grep.threads"),
    // gui
    safe("gui.blamehistoryctx"), safe("gui.commitMsgWidth"), safe("gui.copyBlameThreshold"), safe("gui.diffContext"),
    safe("gui.displayUntracked"), safe("gui.encoding"), safe("gui.fastCopyBlame"), safe("gui.matchTrackingBranch"),
    safe("gui.newBranchTemplate"), safe("gui.pruneDuringFetch"), safe("gui.spellingDictionary"),
    safe("gui.trustmtime"),
    // guitool
    asked("guitool.<name>.argPrompt", kNoAction),
    asked("guitool.<name>.cmd", kNoAction),
    asked("guitool.<name>.confirm", kNoAction),
    asked("guitool.<name>.needsFile", kNoAction),
    asked("guitool.<name>.noConsole", kNoAction),
    asked("guitool.<name>.noRescan", kNoAction),
    asked("guitool.<name>.prompt", kNoAction),
    asked("guitool.<name>.revPrompt", kNoAction),
    asked("guitool.<name>.revUnmerged", kNoAction),
    asked("guitool.<name>.title", kNoAction),
    // help
    safe("help.autoCorrect"), safe("help.format"),
    asked("help.browser", kNoAction),
    asked("help.htmlPath", kNoAction),
    // http
    safe("http.lowSpeedLimit"), safe("http.lowSpeedTime"), safe("http.maxRequests"), safe("http.minSessions"),
    safe("http.noEPSV"), safe("http.postBuffer"), safe("http.version"),
    asked("http.<url>.*", kRemote),
    asked("http.cookieFile", kRemote),
    asked("http.curloptResolve", kRemote),
    asked("http.delegation", kRemote),
    asked("http.emptyAuth", kRemote),
    asked("http.extraHeader", kRemote),
    asked("http.followRedirects", kRemote),
    asked("http.pinnedPubkey", kRemote),
    asked("http.proxy", kRemote),
    asked("http.proxyAuthMethod", kRemote),
    asked("http.proxySSLCAInfo", kRemote),
    asked("http.proxySSLCert", kRemote),
    asked("http.proxySSLCertPasswordProtected", kRemote),
    asked("http.proxySSLKey", kRemote),
    asked("http.saveCookies", kRemote),
    asked("http.schannelCheckRevoke", kRemote),
    asked("http.schannelUseSSLCAInfo", kRemote),
    asked("http.sslBackend", kRemote),
    asked("http.sslCAInfo", kRemote),
    asked("http.sslCAPath", kRemote),
    asked("http.sslCert", kRemote),
    asked("http.sslCertPasswordProtected", kRemote),
    asked("http.sslCipherList", kRemote),
    asked("http.sslKey", kRemote),
    asked("http.sslTry", kRemote),
    asked("http.sslVerify", kRemote),
    asked("http.sslVersion", kRemote),
    asked("http.userAgent", kRemote),
    // i18n
    // The program hands git UTF-8 and reads UTF-8: a commit's message is stored as UTF-8 under
    // a label that says so (another label would make every other clone show "cafÃ©"), and the
    // log is read in it, whatever any scope says.
    neutralised("i18n.commitEncoding", "UTF-8"),
    neutralised("i18n.logOutputEncoding", "UTF-8"),
    // imap
    asked("imap.authMethod", kNoAction),
    asked("imap.folder", kNoAction),
    asked("imap.host", kNoAction),
    asked("imap.pass", kNoAction),
    asked("imap.port", kNoAction),
    asked("imap.preformattedHTML", kNoAction),
    asked("imap.sslverify", kNoAction),
    asked("imap.tunnel", kNoAction),
    asked("imap.user", kNoAction),
    // include
    safe("include.path"),
    // includeIf
    safe("includeIf.<condition>.path"),
    // index
    safe("index.recordEndOfIndexEntries"), safe("index.recordOffsetTable"), safe("index.sparse"),
    safe("index.version"),
    // Loaded with threads, git takes its entries from where the offset table points, which need
    // not be the entries in order that the program's own reader sees: every run reads in order.
    neutralised("index.threads", "1"),
    // init
    safe("init.defaultBranch"),
    asked("init.templateDir", kNoAction),
    // instaweb
    asked("instaweb.browser", kNoAction),
    asked("instaweb.httpd", kNoAction),
    asked("instaweb.local", kNoAction),
    asked("instaweb.modulePath", kNoAction),
    asked("instaweb.port", kNoAction),
    // interactive
    safe("interactive.singleKey"),
    asked("interactive.diffFilter", kNoAction),
    // log
    safe("log.abbrevCommit"), safe("log.date"), safe("log.decorate"), safe("log.diffMerges"),
    safe("log.excludeDecoration"), safe("log.follow"), safe("log.graphColors"), safe("log.initialDecorationSet"),
    safe("log.mailmap"), safe("log.showRoot"), safe("log.showSignature"),
    // lsrefs
    safe("lsrefs.unborn"),
    // mailinfo
    safe("mailinfo.scissors"),
    // mailmap
    safe("mailmap.blob"),
    asked("mailmap.file", kNoAction),
    // maintenance
    // What commit, fetch and merge start after their work ("maintenance run --auto"): see gc.auto.
    neutralised("maintenance.auto", "false"),
    safe("maintenance.<task>.enabled"), safe("maintenance.<task>.schedule"),
    safe("maintenance.commit-graph.auto"), safe("maintenance.incremental-repack.auto"),
    safe("maintenance.loose-objects.auto"), safe("maintenance.strategy"),
    // man
    asked("man.<tool>.cmd", kNoAction),
    asked("man.<tool>.path", kNoAction),
    asked("man.viewer", kNoAction),
    // merge
    safe("merge.<driver>.name"), safe("merge.<driver>.recursive"), safe("merge.autoStash"), safe("merge.branchdesc"),
    safe("merge.conflictStyle"), safe("merge.defaultToUpstream"), safe("merge.directoryRenames"), safe("merge.ff"),
    safe("merge.log"), safe("merge.renameLimit"), safe("merge.renames"), safe("merge.renormalize"),
    safe("merge.stat"), safe("merge.suppressDest"), safe("merge.verbosity"), safe("merge.verifySignatures"),
    asked("merge.<driver>.driver", kMerge),
    asked("merge.guitool", kNoAction),
    asked("merge.tool", kNoAction),
    // mergetool
    asked("mergetool.<tool>.cmd", kNoAction),
    asked("mergetool.<tool>.hideResolved", kNoAction),
    asked("mergetool.<tool>.path", kNoAction),
    asked("mergetool.<tool>.trustExitCode", kNoAction),
    asked("mergetool.hideResolved", kNoAction),
    asked("mergetool.keepBackup", kNoAction),
    asked("mergetool.keepTemporaries", kNoAction),
    asked("mergetool.meld.hasOutput", kNoAction),
    asked("mergetool.meld.useAutoMerge", kNoAction),
    asked("mergetool.prompt", kNoAction),
    asked("mergetool.vimdiff.layout", kNoAction),
    asked("mergetool.writeToTemp", kNoAction),
    // notes
    safe("notes.<name>.mergeStrategy"), safe("notes.displayRef"), safe("notes.mergeStrategy"),
    safe("notes.rewrite.<command>"), safe("notes.rewriteMode"), safe("notes.rewriteRef"),
    // pack
    safe("pack.allowPackReuse"), safe("pack.compression"), safe("pack.deltaCacheLimit"), safe("pack.deltaCacheSize"),
    safe("pack.depth"), safe("pack.indexVersion"), safe("pack.island"), safe("pack.islandCore"),
    safe("pack.packSizeLimit"), safe("pack.preferBitmapTips"), safe("pack.threads"), safe("pack.useBitmaps"),
    safe("pack.useSparse"), safe("pack.window"), safe("pack.windowMemory"), safe("pack.writeBitmapHashCache"),
    safe("pack.writeBitmapLookupTable"), safe("pack.writeReverseIndex"),
    // pager
    asked("pager.<cmd>", kNoAction),
    // pretty
    safe("pretty.<name>"),
    // protocol
    safe("protocol.version"),
    neutralised("protocol.<name>.allow"),
    neutralised("protocol.allow"),
    // pull
    safe("pull.ff"), safe("pull.rebase"),
    asked("pull.octopus", kMerge),
    asked("pull.twohead", kMerge),
    // push
    // push.default decides which branches a bare push sends ("matching": every one), and a
    // signed push runs a program and sends its signature: asked.
    safe("push.autoSetupRemote"), safe("push.negotiate"), safe("push.useBitmaps"), safe("push.useForceIfIncludes"),
    asked("push.default", kRemote),
    asked("push.gpgSign", kRemote),
    asked("push.followTags", kRemote),
    asked("push.pushOption", kRemote),
    neutralised("push.recurseSubmodules", "no"),
    // rebase
    safe("rebase.abbreviateCommands"), safe("rebase.autoSquash"), safe("rebase.autoStash"), safe("rebase.backend"),
    safe("rebase.forkPoint"), safe("rebase.instructionFormat"), safe("rebase.missingCommitsCheck"),
    safe("rebase.rescheduleFailedExec"), safe("rebase.stat"), safe("rebase.updateRefs"),
    // receive
    safe("receive.advertiseAtomic"), safe("receive.advertisePushOptions"), safe("receive.autogc"),
    safe("receive.certNonceSeed"), safe("receive.certNonceSlop"), safe("receive.denyCurrentBranch"),
    safe("receive.denyDeleteCurrent"), safe("receive.denyDeletes"), safe("receive.denyNonFastForwards"),
    safe("receive.fsck.badDate"), safe("receive.fsck.badDateOverflow"), safe("receive.fsck.badEmail"),
    safe("receive.fsck.badFilemode"), safe("receive.fsck.badName"), safe("receive.fsck.badObjectSha1"),
    safe("receive.fsck.badParentSha1"), safe("receive.fsck.badTagName"), safe("receive.fsck.badTimezone"),
    safe("receive.fsck.badTree"), safe("receive.fsck.badTreeSha1"), safe("receive.fsck.badType"),
    safe("receive.fsck.duplicateEntries"), safe("receive.fsck.emptyName"), safe("receive.fsck.extraHeaderEntry"),
    safe("receive.fsck.fullPathname"), safe("receive.fsck.gitattributesBlob"),
    safe("receive.fsck.gitattributesLarge"), safe("receive.fsck.gitattributesLineLength"),
    safe("receive.fsck.gitattributesMissing"), safe("receive.fsck.gitattributesSymlink"),
    safe("receive.fsck.gitignoreSymlink"), safe("receive.fsck.gitmodulesBlob"), safe("receive.fsck.gitmodulesLarge"),
    safe("receive.fsck.gitmodulesMissing"), safe("receive.fsck.gitmodulesName"), safe("receive.fsck.gitmodulesParse"),
    safe("receive.fsck.gitmodulesPath"), safe("receive.fsck.gitmodulesSymlink"),
    safe("receive.fsck.gitmodulesUpdate"), safe("receive.fsck.gitmodulesUrl"), safe("receive.fsck.hasDot"),
    safe("receive.fsck.hasDotdot"), safe("receive.fsck.hasDotgit"), safe("receive.fsck.mailmapSymlink"),
    safe("receive.fsck.missingAuthor"), safe("receive.fsck.missingCommitter"), safe("receive.fsck.missingEmail"),
    safe("receive.fsck.missingNameBeforeEmail"), safe("receive.fsck.missingObject"),
    safe("receive.fsck.missingSpaceBeforeDate"), safe("receive.fsck.missingSpaceBeforeEmail"),
    safe("receive.fsck.missingTag"), safe("receive.fsck.missingTagEntry"), safe("receive.fsck.missingTaggerEntry"),
    safe("receive.fsck.missingTree"), safe("receive.fsck.missingType"), safe("receive.fsck.missingTypeEntry"),
    safe("receive.fsck.multipleAuthors"), safe("receive.fsck.nulInCommit"), safe("receive.fsck.nulInHeader"),
    safe("receive.fsck.nullSha1"), safe("receive.fsck.treeNotSorted"), safe("receive.fsck.unknownType"),
    safe("receive.fsck.unterminatedHeader"), safe("receive.fsck.zeroPaddedDate"),
    safe("receive.fsck.zeroPaddedFilemode"), safe("receive.fsckObjects"), safe("receive.hideRefs"),
    safe("receive.keepAlive"), safe("receive.maxInputSize"), safe("receive.procReceiveRefs"),
    safe("receive.shallowUpdate"), safe("receive.unpackLimit"), safe("receive.updateServerInfo"),
    asked("receive.fsck.skipList", kNoAction),
    // remote
    safe("remote.<name>.fetch"), safe("remote.<name>.prune"), safe("remote.<name>.pruneTags"),
    safe("remote.<name>.pushurl"), safe("remote.<name>.skipDefaultUpdate"), safe("remote.<name>.skipFetchAll"),
    safe("remote.<name>.tagOpt"), safe("remote.<name>.url"), safe("remote.pushDefault"),
    asked("remote.<name>.mirror", kRemote),
    asked("remote.<name>.partialclonefilter", kRemote),
    asked("remote.<name>.promisor", kRemote),
    asked("remote.<name>.proxy", kRemote),
    asked("remote.<name>.proxyAuthMethod", kRemote),
    asked("remote.<name>.push", kRemote),
    asked("remote.<name>.receivepack", kRemote),
    asked("remote.<name>.uploadpack", kRemote),
    asked("remote.<name>.vcs", kRemote),
    // remotes
    safe("remotes.<group>"),
    // repack
    safe("repack.cruftDepth"), safe("repack.cruftThreads"), safe("repack.cruftWindow"),
    safe("repack.cruftWindowMemory"), safe("repack.packKeptObjects"), safe("repack.updateServerInfo"),
    safe("repack.useDeltaBaseOffset"), safe("repack.useDeltaIslands"), safe("repack.writeBitmaps"),
    // rerere
    safe("rerere.autoUpdate"), safe("rerere.enabled"),
    // revert
    safe("revert.reference"),
    // safe
    safe("safe.bareRepository"), safe("safe.directory"),
    // sendemail
    asked("sendemail.<identity>.*", kNoAction),
    asked("sendemail.aliasFileType", kNoAction),
    asked("sendemail.aliasesFile", kNoAction),
    asked("sendemail.annotate", kNoAction),
    asked("sendemail.bcc", kNoAction),
    asked("sendemail.cc", kNoAction),
    asked("sendemail.ccCmd", kNoAction),
    asked("sendemail.chainReplyTo", kNoAction),
    asked("sendemail.confirm", kNoAction),
    asked("sendemail.envelopeSender", kNoAction),
    asked("sendemail.forbidSendmailVariables", kNoAction),
    asked("sendemail.from", kNoAction),
    asked("sendemail.identity", kNoAction),
    asked("sendemail.multiEdit", kNoAction),
    asked("sendemail.signedoffbycc", kNoAction),
    asked("sendemail.smtpBatchSize", kNoAction),
    asked("sendemail.smtpDomain", kNoAction),
    asked("sendemail.smtpEncryption", kNoAction),
    asked("sendemail.smtpPass", kNoAction),
    asked("sendemail.smtpReloginDelay", kNoAction),
    asked("sendemail.smtpServer", kNoAction),
    asked("sendemail.smtpServerOption", kNoAction),
    asked("sendemail.smtpServerPort", kNoAction),
    asked("sendemail.smtpUser", kNoAction),
    asked("sendemail.smtpsslcertpath", kNoAction),
    asked("sendemail.suppressFrom", kNoAction),
    asked("sendemail.suppresscc", kNoAction),
    asked("sendemail.thread", kNoAction),
    asked("sendemail.to", kNoAction),
    asked("sendemail.tocmd", kNoAction),
    asked("sendemail.transferEncoding", kNoAction),
    asked("sendemail.validate", kNoAction),
    asked("sendemail.xmailer", kNoAction),
    // sequence
    asked("sequence.editor", kRecord | kMerge),
    // showBranch
    safe("showBranch.default"),
    // sparse
    safe("sparse.expectFilesOutsideOfPatterns"),
    // splitIndex
    safe("splitIndex.maxPercentChange"), safe("splitIndex.sharedIndexExpire"),
    // ssh
    asked("ssh.variant", kRemote),
    // stash
    safe("stash.showIncludeUntracked"), safe("stash.showPatch"), safe("stash.showStat"),
    // status
    safe("status.aheadBehind"), safe("status.branch"), safe("status.displayCommentPrefix"),
    safe("status.relativePaths"), safe("status.renameLimit"), safe("status.renames"), safe("status.short"),
    safe("status.showStash"), safe("status.showUntrackedFiles"), safe("status.submoduleSummary"),
    // submodule
    safe("submodule.<name>.active"), safe("submodule.<name>.branch"),
    safe("submodule.<name>.ignore"), safe("submodule.<name>.url"), safe("submodule.active"),
    safe("submodule.alternateErrorStrategy"), safe("submodule.alternateLocation"), safe("submodule.fetchJobs"),
    safe("submodule.propagateBranches"),
    asked("submodule.<name>.update", kNoAction),
    // Recursion into submodules: off for every run, by value and by git's command-line refusal
    // (which alone beats the per-submodule key).
    neutralised("submodule.recurse", "false"),
    neutralised("submodule.<name>.fetchRecurseSubmodules"),
    // tag
    // The program makes no tags; signing one would run a program.
    safe("tag.sort"),
    asked("tag.forceSignAnnotated", kNoAction),
    asked("tag.gpgSign", kNoAction),
    // tar
    safe("tar.umask"),
    // trace2
    safe("trace2.configParams"), safe("trace2.destinationDebug"), safe("trace2.envVars"), safe("trace2.eventBrief"),
    safe("trace2.eventNesting"), safe("trace2.eventTarget"), safe("trace2.maxFiles"), safe("trace2.normalBrief"),
    safe("trace2.normalTarget"), safe("trace2.perfBrief"), safe("trace2.perfTarget"),
    // transfer
    safe("transfer.credentialsInUrl"), safe("transfer.fsckObjects"), safe("transfer.hideRefs"),
    safe("transfer.unpackLimit"),
    asked("transfer.advertiseSID", kRemote),
    // uploadarchive
    safe("uploadarchive.allowUnreachable"),
    // uploadpack
    safe("uploadpack.allowAnySHA1InWant"), safe("uploadpack.allowFilter"),
    safe("uploadpack.allowReachableSHA1InWant"), safe("uploadpack.allowRefInWant"),
    safe("uploadpack.allowTipSHA1InWant"), safe("uploadpack.hideRefs"), safe("uploadpack.keepAlive"),
    asked("uploadpack.packObjectsHook", kNoAction),
    // uploadpackfilter
    safe("uploadpackfilter.<filter>.allow"), safe("uploadpackfilter.allow"), safe("uploadpackfilter.tree.maxDepth"),
    // url
    asked("url.<base>.insteadOf", kRemote),
    asked("url.<base>.pushInsteadOf", kRemote),
    // user
    safe("user.email"), safe("user.name"), safe("user.signingKey"), safe("user.useConfigOnly"),
    // versionsort
    safe("versionsort.suffix"),
    // web
    asked("web.browser", kNoAction),
    // worktree
    safe("worktree.guessRemote"),

    // written by git's companions or by a newer git; editors note a branch's base and review
    // beside it, which git never reads
    safe("core.commentString"), safe("extensions.refStorage"), safe("index.skipHash"),
    safe("lfs.repositoryformatversion"), safe("advice.*"), safe("color.*"), safe("color.<slot>.*"), safe("gui.*"),
    safe("branch.<name>.vscode-merge-base"), safe("branch.<name>.github-pr-owner-number"),
    // the older spelling of xfuncname, which git still reads
    asked("diff.<driver>.funcname", kNoAction),
};

// A row as the matcher reads it: section and variable lower-cased as git lists keys, a name as
// written; a placeholder stands for any.
struct Pattern {
    QByteArray name;
    QByteArray variable;
    bool hasName = false;
    bool anyName = false;
    bool anyVariable = false;
    const Row *row = nullptr;
};

bool isPlaceholder(const QByteArray &part)
{
    return part == "*" || (part.startsWith('<') && part.endsWith('>'));
}

// The documented spelling every row is known by: lower-cased, each placeholder as "<>".
QByteArray documentedForm(const QByteArray &documented)
{
    QByteArray form;
    for (const QByteArray &part : documented.toLower().split('.')) {
        if (!form.isEmpty())
            form += '.';
        form += part.startsWith('<') && part.endsWith('>') ? QByteArray("<>") : part;
    }
    return form;
}

struct Table {
    QHash<QByteArray, QList<Pattern>> bySection;
    QSet<QByteArray> documented;
};

const Table &table()
{
    static const Table built = [] {
        Table t;
        for (const Row &row : kRows) {
            const std::optional<ConfigKey> parts = ConfigKey::split(QByteArray(row.key));
            Pattern p;
            p.hasName = parts->hasName;
            p.anyName = parts->hasName && isPlaceholder(parts->name);
            p.name = parts->name;
            p.variable = parts->variable.toLower();
            p.anyVariable = isPlaceholder(parts->variable);
            p.row = &row;
            t.bySection[parts->section.toLower()].append(p);
            t.documented.insert(documentedForm(row.key));
        }
        return t;
    }();
    return built;
}

// The most specific row for `key`: a named row before a placeholder, a variable before "*".
const Row *rowFor(const ConfigKey &key)
{
    const auto found = table().bySection.constFind(key.section);
    if (found == table().bySection.constEnd())
        return nullptr;
    const Row *best = nullptr;
    int bestScore = -1;
    for (const Pattern &p : *found) {
        if (p.hasName != key.hasName || (p.hasName && !p.anyName && p.name != key.name))
            continue;
        if (!p.anyVariable && p.variable != key.variable)
            continue;
        const int score = (p.anyName ? 0 : 2) + (p.anyVariable ? 0 : 1);
        if (score > bestScore) {
            best = p.row;
            bestScore = score;
        }
    }
    return best;
}

// Sections whose variables git also reads per URL or identity: "http.<url>.proxy" is http.proxy
// for that URL.
bool isPerUrlSection(const QByteArray &section)
{
    return section == "http" || section == "credential" || section == "sendemail";
}

bool isAddressKeyOf(const ConfigKey &key)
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

KnownSafeSettings::Classification KnownSafeSettings::classify(const QByteArray &key)
{
    const std::optional<ConfigKey> parts = ConfigKey::split(key);
    if (!parts)
        return {};
    const Row *row = nullptr;
    if (parts->hasName && isPerUrlSection(parts->section))
        row = rowFor(ConfigKey{parts->section, {}, parts->variable, false});
    if (!row)
        row = rowFor(*parts);
    if (!row)
        return {};
    return {row->kind, row->uses, row->everyRun, true};
}

bool KnownSafeSettings::hasRow(const QByteArray &documented)
{
    return table().documented.contains(documentedForm(documented));
}

QList<std::pair<QString, QString>> KnownSafeSettings::everyRunValues()
{
    QList<std::pair<QString, QString>> values;
    for (const Row &row : kRows) {
        if (row.kind == Class::neutralised && row.everyRun)
            values.append({QString::fromLatin1(row.key), QString::fromLatin1(row.everyRun)});
    }
    return values;
}

bool KnownSafeSettings::isLocalAddress(const QByteArray &key, const QByteArray &value)
{
    const std::optional<ConfigKey> parts = ConfigKey::split(key);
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
    const std::optional<ConfigKey> parts = ConfigKey::split(key);
    if (!parts)
        return false;
    if (isAddressKeyOf(*parts))
        return !isLocalAddress(key, value);
    // A key asked about for what one value does is safe with the value git has without it: not
    // signing, pushing only the current branch.
    static const QRegularExpression no(QStringLiteral("^(false|no|off|0)$"), QRegularExpression::CaseInsensitiveOption);
    if (parts->variable == "gpgsign" || (parts->section == "tag" && parts->variable == "forcesignannotated"))
        return no.match(QString::fromUtf8(value.trimmed())).hasMatch() || classify(key).kind != Class::asked;
    if (parts->section == "push" && parts->variable == "default" && !parts->hasName)
        return value.trimmed().toLower() != "matching";
    return classify(key).kind != Class::asked;
}

std::optional<QString> KnownSafeSettings::neutralFor(const QByteArray &key, const QProcessEnvironment &env)
{
    const std::optional<ConfigKey> parts = ConfigKey::split(key);
    if (!parts)
        return QString();
    const QByteArray &section = parts->section;
    const QByteArray &variable = parts->variable;
    // Each rule adds a URL rewrite; a later value cannot take an earlier one back, and an empty
    // prefix would rewrite every address.
    if (section == "url" && (variable == "insteadof" || variable == "pushinsteadof"))
        return std::nullopt;
    // Git reads the repository's extensions only from its own file, before any value of ours.
    if (section == "extensions")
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
    // Patterns: no function names, and words as git's default takes them. An order file that
    // names nothing: git refuses an empty name ("failed to read orderfile ''").
    if (section == "diff" && (variable == "xfuncname" || variable == "funcname"))
        return QString();
    if (section == "diff" && variable == "wordregex")
        return QStringLiteral("[^[:space:]]+");
    if (section == "diff" && variable == "orderfile")
        return QStringLiteral("/dev/null");
    // Not signing, and git's own default of pushing the current branch to its upstream.
    if (variable == "gpgsign" || (section == "tag" && variable == "forcesignannotated"))
        return QStringLiteral("false");
    if (section == "push" && variable == "default")
        return QStringLiteral("simple");
    return QString();
}

bool KnownSafeSettings::switchesOff(const QByteArray &key)
{
    std::optional<ConfigKey> parts = ConfigKey::split(key);
    if (!parts)
        return true;
    // Spelt for the user ("url.<base>.insteadOf"): git's own spelling lower-cases both ends.
    parts->section = parts->section.toLower();
    parts->variable = parts->variable.toLower();
    const QByteArray spelt =
        parts->section + '.' + (parts->hasName ? parts->name + '.' : QByteArray()) + parts->variable;
    return neutralFor(spelt, QProcessEnvironment()).has_value();
}
