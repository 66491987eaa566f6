/*
 * Builds the shell line that runs a spec with the chosen provider, and the text to copy in its
 * place. executeLine() first asks unavailableReason() and, if there is a reason, returns a line
 * that echoes it. Otherwise it joins the tool, its options and the target, passing variable parts
 * through shellQuoted() or shellWord() so that each reaches the shell as one word. runTarget() is
 * a separate step that picks the file to run. Nothing here runs the line.
 */
#include "SpecRunLine.h"

#include <QFileInfo>

#include <algorithm>

QString SpecRunLine::shellQuoted(const QString &text)
{
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString SpecRunLine::shellWord(const QString &text)
{
    static const QString safe = QStringLiteral("_@%+=:,./-");
    // all_of() is true for an empty text, which left bare would vanish from the line; the first
    // test sends it to shellQuoted(), giving ''.
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || safe.contains(c);
    });
    return plain ? text : shellQuoted(text);
}

QStringList SpecRunLine::parameterWords(const QString &parameters)
{
    QStringList words;
    QString word;
    // Separates an empty word from no word: "" yields one empty word, while a run of spaces yields
    // none.
    bool inWord = false;
    enum class Quote { none, single, doubled } quote = Quote::none;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QChar c = parameters.at(i);
        const bool hasNext = i + 1 < parameters.size();
        switch (quote) {
        case Quote::single:
            if (c == u'\'')
                quote = Quote::none;
            else
                word += c;
            continue;
        case Quote::doubled:
            if (c == u'"') {
                quote = Quote::none;
            } else if (c == u'\\' && hasNext && QStringView(u"\"\\$`").contains(parameters.at(i + 1))) {
                // Within double quotes a backslash escapes only these four characters; before any
                // other it stays in the word.
                word += parameters.at(++i);
            } else {
                word += c;
            }
            continue;
        case Quote::none:
            break;
        }
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\'')
            quote = Quote::single;
        else if (c == u'"')
            quote = Quote::doubled;
        else if (c == u'\\' && hasNext)
            word += parameters.at(++i);
        else
            word += c;
    }
    if (inWord)
        words << word;
    return words;
}

QString SpecRunLine::runTarget(const QString &specPath, const std::function<bool(const QString &)> &exists)
{
    const QFileInfo info(specPath);
    const QString name = info.fileName();
    if (!name.contains(QLatin1String("user-spec")))
        return specPath;
    QString planName = name;
    planName.replace(QLatin1String("user-spec"), QLatin1String("claude-plan"));
    // Cut from the path as given, so a relative path stays relative and a folder named "user-spec"
    // is not renamed: docs/user-spec-1.md leads to docs/claude-plan-1.md.
    const QString folder = specPath.left(specPath.size() - name.size());
    const QString plan = folder + planName;
    return exists(plan) ? plan : specPath;
}

QString SpecRunLine::unavailableReason(const Request &request)
{
    const QString &provider = request.provider;
    // Returns before the toolPath test because this provider's line does not use it.
    if (provider == QLatin1String("claude-code"))
        return {};
    if (provider != QLatin1String("anthropic-api") && provider != QLatin1String("openai-api") &&
        provider != QLatin1String("grok-api") && provider != QLatin1String("zelto-cli"))
        return QStringLiteral("Unknown provider: ") + provider;
    if (!request.toolPath)
        return QStringLiteral("zelto not found beside the application or on PATH");
    return {};
}

QString SpecRunLine::executeLine(const Request &request)
{
    if (const QString reason = unavailableReason(request); !reason.isEmpty())
        return QStringLiteral("echo ") + shellQuoted(reason);
    const QString target = shellQuoted(request.targetPath);
    if (request.provider == QLatin1String("claude-code")) {
        QString line = QStringLiteral("claude-code");
        if (request.smallContext)
            line += QLatin1String(" --super-small");
        line += QLatin1Char(' ') + shellQuoted(QStringLiteral("Execute the instructions in ") + request.targetPath);
        // Split first, then quoted word by word, so characters such as ; or $ arrive as argument
        // text.
        for (const QString &word : parameterWords(request.claudeCodeParameters))
            line += QLatin1Char(' ') + shellWord(word);
        return line;
    }

    // Stays empty for zelto-cli, whose line then carries no --provider.
    QString providerWord;
    if (request.provider == QLatin1String("anthropic-api"))
        providerWord = QStringLiteral("anthropic");
    else if (request.provider == QLatin1String("openai-api"))
        providerWord = QStringLiteral("openai");
    else if (request.provider == QLatin1String("grok-api"))
        providerWord = QStringLiteral("grok");

    // toolPath is set here, since unavailableReason() has turned away requests without it.
    QString line = shellQuoted(*request.toolPath) + QLatin1String(" execute");
    if (!providerWord.isEmpty())
        line += QLatin1String(" --provider ") + providerWord;
    // The model names one of Anthropic's: the other providers' runs keep their own.
    const bool anthropic = request.provider == QLatin1String("anthropic-api") || request.provider == QLatin1String("zelto-cli");
    if (anthropic && !request.model.isEmpty())
        line += QLatin1String(" --model ") + shellWord(request.model);
    line += QLatin1Char(' ') + target;
    if (request.smallContext)
        line += QLatin1String(" --optimize-context");
    return line;
}

QString SpecRunLine::copyText(const QString &provider, const QString &targetPath)
{
    // No shell quoting, unlike the same sentence in executeLine(): this is plain text.
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("Execute the instructions in ") + targetPath;
    return targetPath;
}
