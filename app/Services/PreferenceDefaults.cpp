#include "PreferenceDefaults.h"

#include "Preferences.h"

#include <QHash>

#include <limits>

namespace PreferenceDefaults {

const QList<Entry> &all()
{
    // Where earlier readers disagreed, the value the user actually met wins: the start-up
    // seeding stores true for the commit switches and auto-save, so those defaults are true;
    // the AI features are on, as the settings switch shows them; the model is the least costly
    // one, which an untouched install's requests use and its settings sheet shows.
    static const QList<Entry> table{
        {QStringLiteral("defaultRepositoryPath"), QString()},
        {QStringLiteral("autoRefreshInterval"), 30},
        {QStringLiteral("showHiddenFiles"), false},
        {QStringLiteral("launchAtStartup"), false},
        {QStringLiteral("SUEnableAutomaticChecks"), true},
        {QStringLiteral("SUAutomaticallyUpdate"), false},
        {QStringLiteral("SUScheduledCheckInterval"), 86400},
        {QStringLiteral("systemSpecFolder"), QStringLiteral("specs")},
        {QStringLiteral("enableAutoSave"), true},
        {QStringLiteral("enableAICommitMessages"), true},
        {QStringLiteral("twoPhaseCommit"), true},
        {QStringLiteral("ShowBreadcrumbBar"), false},
        {QStringLiteral("ShowFileIcons"), true},
        {QStringLiteral("ShowModifiedIndicators"), true},
        {QStringLiteral("WordWrap"), false},
        {QStringLiteral("ShowInvisibles"), false},
        {QStringLiteral("useEnhancedSideBySide"), false},
        {QStringLiteral("useNewWindowSystem"), false},
        {QStringLiteral("theme"), QStringLiteral("system")},
        {QStringLiteral("fontSize"), 12.0},
        {QStringLiteral("showLineNumbers"), true},
        {QStringLiteral("highlightCurrentLine"), true},
        {QStringLiteral("tabWidth"), 4},
        {QStringLiteral("claudeModel"), QStringLiteral("claude-3-haiku-20240307")},
        {QStringLiteral("enableAIFeatures"), true},
        {QStringLiteral("cacheDuration"), 24},
        {QStringLiteral("defaultBranch"), QStringLiteral("main")},
        {QStringLiteral("ignoreWhitespace"), false},
        {QStringLiteral("externalMergeTool"), QString()},
        {QStringLiteral("claudeCodeParameters"), QString()},
        {QStringLiteral("zeltoCLIParameters"), QString()},
        {QStringLiteral("anthropicAPIParameters"), QString()},
        {QStringLiteral("openAIAPIParameters"), QString()},
        {QStringLiteral("grokAPIParameters"), QString()},
        {QStringLiteral("openCLIInNewTerminal"), true},
        {QStringLiteral("useVurorOdodo"), false},
        {QStringLiteral("cliProfile"), QStringLiteral("green")},
        {QStringLiteral("cliTextColor"), QStringLiteral("#00FF00")},
        {QStringLiteral("cliBackgroundColor"), QStringLiteral("#0D0D0D")},
        {QStringLiteral("cliFontSize"), 12.0},
        {QStringLiteral("usePersonalAccessToken"), false},
        {QStringLiteral("useOAuthForZeltoDrive"), false},
        // The fontconfig alias every Linux desktop resolves to its monospaced family.
        {QStringLiteral("editorFontName"), QStringLiteral("Monospace")},
        {QStringLiteral("editorFontSize"), 12.0},
        {QStringLiteral("enableDebugLogging"), false},
    };
    return table;
}

QVariant of(const QString &key)
{
    static const QHash<QString, QVariant> byKey = [] {
        QHash<QString, QVariant> map;
        for (const Entry &entry : all())
            map.insert(entry.key, entry.value);
        return map;
    }();
    return byKey.value(key);
}

namespace {

// Whole numbers come back from the file as 64-bit integers and doubles may be written as ints;
// both count as numbers. Anything else of the wrong kind reads as the default.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

bool boolean(const Preferences &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : of(key).toBool();
}

int integer(const Preferences &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    if (isNumber(v) && qIsFinite(v.toDouble()) && qAbs(v.toDouble()) <= std::numeric_limits<int>::max())
        return static_cast<int>(v.toDouble());
    return of(key).toInt();
}

double real(const Preferences &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    return isNumber(v) && qIsFinite(v.toDouble()) ? v.toDouble() : of(key).toDouble();
}

QString text(const Preferences &prefs, const QString &key)
{
    const QVariant v = prefs.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : of(key).toString();
}

} // namespace PreferenceDefaults
