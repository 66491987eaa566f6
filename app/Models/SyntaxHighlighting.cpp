#include "SyntaxHighlighting.h"

#include "Extensions/NamedColor.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

struct Rule {
    QRegularExpression expression;
    SyntaxRole role;
};

// All words of one list share a colour, and whole words never overlap, so one alternation
// finds exactly what one search per word would.
QRegularExpression wordsRule(const QStringList &words)
{
    QStringList escaped;
    for (const QString &word : words)
        escaped.append(QRegularExpression::escape(word));
    QRegularExpression re(QStringLiteral("\\b(?:%1)\\b").arg(escaped.join(u'|')),
                          QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

QRegularExpression patternRule(const char *pattern)
{
    // "^"/"$" at every line; (*ANY) makes every Unicode line break end a line, not only "\n".
    QRegularExpression re(QStringLiteral("(*ANY)") + QString::fromLatin1(pattern),
                          QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

struct Rules {
    QList<Rule> swift, javascript, python, generic;

    Rules()
    {
        const QStringList swiftKeywords = QStringLiteral(
            "func var let if else for while return class struct enum protocol extension import private public "
            "internal static override init deinit self super throw throws try catch guard defer switch case "
            "default break continue nil true false").split(u' ');
        const QStringList swiftTypes =
            QStringLiteral("String Int Double Float Bool Array Dictionary Set Optional Any AnyObject Void").split(u' ');
        const QStringList jsKeywords = QStringLiteral(
            "function var let const if else for while return class extends import export from async await try "
            "catch finally throw new this super null undefined true false").split(u' ');
        const QStringList pythonKeywords = QStringLiteral(
            "def class if elif else for while return import from as try except finally raise with async await "
            "lambda pass break continue None True False and or not in is").split(u' ');

        const Rule lineComment{patternRule("//.*$"), SyntaxRole::comment};
        const Rule blockComment{patternRule("/\\*[\\s\\S]*?\\*/"), SyntaxRole::comment};
        const Rule hashComment{patternRule("#.*$"), SyntaxRole::comment};
        const Rule doubleQuoted{patternRule("\"[^\"]*\""), SyntaxRole::string};
        const Rule singleQuoted{patternRule("'[^']*'"), SyntaxRole::string};
        const Rule templateString{patternRule("`[^`]*`"), SyntaxRole::string};
        const Rule tripleDouble{patternRule("\"\"\"[\\s\\S]*?\"\"\""), SyntaxRole::string};
        const Rule tripleSingle{patternRule("'''[\\s\\S]*?'''"), SyntaxRole::string};
        const Rule number{patternRule("\\b\\d+(\\.\\d+)?\\b"), SyntaxRole::number};

        swift = {{wordsRule(swiftKeywords), SyntaxRole::keyword},
                 {wordsRule(swiftTypes), SyntaxRole::typeName},
                 lineComment, blockComment, doubleQuoted, number};
        javascript = {{wordsRule(jsKeywords), SyntaxRole::keyword},
                      lineComment, blockComment, doubleQuoted, singleQuoted, templateString, number};
        python = {{wordsRule(pythonKeywords), SyntaxRole::keyword},
                  hashComment, tripleDouble, tripleSingle, doubleQuoted, singleQuoted, number};
        generic = {lineComment, blockComment, doubleQuoted, singleQuoted, number};
    }

    const QList<Rule> &forLanguage(SyntaxLanguage language) const
    {
        switch (language) {
        case SyntaxLanguage::swift: return swift;
        case SyntaxLanguage::javascript:
        case SyntaxLanguage::typescript: return javascript;
        case SyntaxLanguage::python: return python;
        default: return generic;
        }
    }
};

const Rules &rules()
{
    // One compiled set per thread: matching never shares a pattern object across threads.
    thread_local const Rules perThread;
    return perThread;
}

} // namespace

QList<SyntaxSpan> SyntaxHighlighting::computeSpans(const QString &text, SyntaxLanguage language)
{
    const int length = int(text.size());
    if (length == 0)
        return {};
    std::vector<SyntaxRole> roles(size_t(length), SyntaxRole::base);
    for (const Rule &rule : rules().forLanguage(language)) {
        QRegularExpressionMatchIterator it = rule.expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            std::fill(roles.begin() + match.capturedStart(), roles.begin() + match.capturedEnd(), rule.role);
        }
    }
    QList<SyntaxSpan> spans;
    int start = 0;
    for (int i = 1; i <= length; ++i) {
        if (i == length || roles[size_t(i)] != roles[size_t(start)]) {
            spans.append(SyntaxSpan{start, i - start, roles[size_t(start)]});
            start = i;
        }
    }
    return spans;
}

QList<SyntaxSpan> SyntaxHighlighting::spansIn(const QList<SyntaxSpan> &spans, int from, int length)
{
    QList<SyntaxSpan> result;
    const int end = from + length;
    // The first span that ends after `from`.
    auto it = std::upper_bound(spans.cbegin(), spans.cend(), from,
                               [](int position, const SyntaxSpan &span) { return position < span.start + span.length; });
    for (; it != spans.cend() && it->start < end; ++it) {
        const int s = std::max(it->start, from);
        const int e = std::min(it->start + it->length, end);
        if (e > s)
            result.append(SyntaxSpan{s - from, e - s, it->role});
    }
    return result;
}

QColor SyntaxHighlighting::color(SyntaxRole role, bool darkAppearance)
{
    switch (role) {
    case SyntaxRole::base: return {};
    case SyntaxRole::keyword: return namedColorValue(NamedColor::purple, darkAppearance);
    case SyntaxRole::typeName: return darkAppearance ? QColor(106, 196, 220) : QColor(48, 150, 175);
    case SyntaxRole::comment: return namedColorValue(NamedColor::green, darkAppearance);
    case SyntaxRole::string: return namedColorValue(NamedColor::red, darkAppearance);
    case SyntaxRole::number: return namedColorValue(NamedColor::blue, darkAppearance);
    }
    return {};
}
