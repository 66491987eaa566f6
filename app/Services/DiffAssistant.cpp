/*
 * Builds the text sent to the model and reduces what comes back. Each prompt function puts the
 * diff between fixed wording, and parseRisks() turns the reply to the risks prompt into a list.
 * Nothing here keeps state between calls apart from the constant commit instructions, and the
 * fallbacks are plain strings for the caller to use.
 */
#include "DiffAssistant.h"

#include "PreferenceDefaults.h"
namespace DiffAssistant {

QString defaultModel()
{
    // Read from the shared preference defaults, so the model name is not repeated here.
    return PreferenceDefaults::of(QStringLiteral("claudeModel")).toString();
}

QString summaryPrompt(const QString &diff)
{
    // The diff is joined with + and not filled in through arg(), so a "%1" inside it stays as it
    // is.
    return QStringLiteral("Please analyze this git diff and provide a concise summary of the changes:\n\n") + diff
        + QStringLiteral("\n\nProvide:\n1. A brief summary (1-2 sentences)\n2. Key changes listed as bullet points\n"
                         "3. Any potential risks or concerns");
}

QString risksPrompt(const QString &diff)
{
    return QStringLiteral("Analyze this git diff for potential risks or issues:\n\n") + diff
        + QStringLiteral("\n\nLook for:\n- Security vulnerabilities\n- Breaking changes\n- Performance issues\n"
                         "- Code quality concerns\n\nReturn a list of risks found, or an empty list if none.");
}

QString commitMessagePrompt(const QString &diff)
{
    // Joined once, on the first call, and reused; the diff must stay out of it because it differs
    // from call to call. The empty strings become blank lines in the prompt.
    static const QString instructions = QStringList{
        QStringLiteral("Instructions:"),
        QStringLiteral("1. First, deeply understand what the changes accomplish functionally"),
        QStringLiteral("2. Identify the purpose and impact of the changes"),
        QStringLiteral("3. Look for patterns that indicate the type of change (bug fix, feature, refactor, etc.)"),
        QString(),
        QStringLiteral("Format your response as:"),
        QStringLiteral("- First line: <type>: <concise description of what was done and why>"),
        QStringLiteral("- Blank line"),
        QStringLiteral("- Detailed bullet points explaining:"),
        QStringLiteral("  \u2022 The specific changes made"),
        QStringLiteral("  \u2022 The reason for each change"),
        QStringLiteral("  \u2022 The expected impact or benefit"),
        QStringLiteral("  \u2022 Any important technical details"),
        QString(),
        QStringLiteral("Types: feat, fix, refactor, docs, style, test, perf, build, chore"),
        QString(),
        QStringLiteral("Example for a bug fix:"),
        QStringLiteral("fix: prevent crash when loading large files in editor"),
        QString(),
        QStringLiteral("\u2022 Added proper nil checking in updateFileTreeModificationStatus"),
        QStringLiteral("\u2022 Fixed double ScrollView nesting that caused display issues  "),
        QStringLiteral("\u2022 Ensures text content is visible with proper color adaptation"),
        QStringLiteral("\u2022 Resolves segmentation fault when selecting repository with complex file trees"),
        QString(),
        QStringLiteral("Be specific and technical. Explain the actual changes, not just file names."),
    }.join(QLatin1Char('\n'));
    return QStringLiteral("Analyze this git diff and generate a comprehensive commit message that explains WHAT changed "
                          "and WHY it matters:\n\n")
        + diff + QStringLiteral("\n\n") + instructions;
}

QString summaryFallback()
{
    return QStringLiteral("No summary available");
}

QString commitMessageFallback()
{
    return QStringLiteral("Update code");
}

namespace {
QString trimSpacesAndTabs(const QString &s)
{
    // The begin < end checks stop both loops on blank or empty text: for two spaces, begin reaches
    // 2, the second loop does not run, and the result is empty.
    qsizetype begin = 0, end = s.size();
    while (begin < end && (s[begin] == QLatin1Char(' ') || s[begin] == QLatin1Char('\t')))
        ++begin;
    while (end > begin && (s[end - 1] == QLatin1Char(' ') || s[end - 1] == QLatin1Char('\t')))
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

QStringList parseRisks(const QString &replyText)
{
    QStringList risks;
    // A reply without dashed lines, such as "No risks found", gives an empty list, just like an
    // empty reply.
    for (const QString &piece : replyText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimming first lets indented items count and drops the carriage return of a CRLF reply.
        const QString line = piece.trimmed();
        if (!line.startsWith(QLatin1Char('-')))
            continue;
        // Only the first dash is removed: "  - Breaks the API" gives "Breaks the API", while "--
        // x" gives "- x".
        risks.append(trimSpacesAndTabs(line.mid(1)));
    }
    return risks;
}

} // namespace DiffAssistant
