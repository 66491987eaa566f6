#include "SyntaxHighlighting.h"

#include "Extensions/NamedColor.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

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

// Comments, strings, character literals and numbers are tokens of one left-to-right scan: the
// token that starts first wins and hides everything inside it, so a quote inside a comment, an
// apostrophe in prose or a digit separator can never open a string that runs on for lines.
struct Token {
    const char *pattern;
    SyntaxRole role;
};

// Every character (*ANY) treats as a line break, so a one-line token stops there too.
#define ZW_LINE_BREAKS "\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}"

constexpr Token lineComment{"//.*", SyntaxRole::comment};
constexpr Token blockComment{"/\\*[\\s\\S]*?\\*/", SyntaxRole::comment};
constexpr Token hashComment{"#.*", SyntaxRole::comment};
// Quoted strings end at their line: an unclosed quote colours nothing past it.
constexpr Token doubleQuoted{"\"(?:[^\"\\\\" ZW_LINE_BREAKS "]|\\\\.)*\"", SyntaxRole::string};
constexpr Token doubleQuotedAcrossLines{"\"(?:[^\"\\\\]|\\\\[\\s\\S])*\"", SyntaxRole::string};
constexpr Token singleQuoted{"'(?:[^'\\\\" ZW_LINE_BREAKS "]|\\\\.)*'", SyntaxRole::string};
// One character or one escape between apostrophes: a Rust lifetime or an apostrophe of prose is
// no literal.
constexpr Token characterLiteral{
    "'(?:[^'\\\\" ZW_LINE_BREAKS "]|\\\\[^" ZW_LINE_BREAKS "][^'\\\\" ZW_LINE_BREAKS "]{0,9})'", SyntaxRole::string};
constexpr Token templateString{"`(?:[^`\\\\]|\\\\[\\s\\S])*`", SyntaxRole::string};
constexpr Token rawBackquoted{"`[^`]*`", SyntaxRole::string};
constexpr Token tripleDouble{"\"\"\"[\\s\\S]*?\"\"\"", SyntaxRole::string};
constexpr Token tripleSingle{"'''[\\s\\S]*?'''", SyntaxRole::string};
// Digits with an optional fraction; a separator only between digits.
constexpr Token numberUnderscored{"\\b\\d(?:[\\d_]*\\d)?(?:\\.\\d(?:[\\d_]*\\d)?)?\\b", SyntaxRole::number};
constexpr Token numberApostrophes{"\\b\\d(?:[\\d']*\\d)?(?:\\.\\d(?:[\\d']*\\d)?)?\\b", SyntaxRole::number};

#undef ZW_LINE_BREAKS

struct Scan {
    QRegularExpression expression; // one capture group per token, in the order given
    QList<SyntaxRole> roles;
};

Scan scanOf(std::initializer_list<Token> tokens)
{
    QStringList alternatives;
    Scan scan;
    for (const Token &token : tokens) {
        alternatives.append(QStringLiteral("(%1)").arg(QString::fromLatin1(token.pattern)));
        scan.roles.append(token.role);
    }
    // (*ANY) makes every Unicode line break end a line for ".", not only "\n".
    scan.expression = QRegularExpression(QStringLiteral("(*ANY)") + alternatives.join(u'|'),
                                         QRegularExpression::UseUnicodePropertiesOption);
    scan.expression.optimize();
    return scan;
}

struct Words {
    QRegularExpression expression;
    SyntaxRole role;
};

struct Language {
    QList<Words> words; // painted first, hidden by any token over them
    Scan tokens;
};

struct Languages {
    Language swift, javascript, python, java, cFamily, go, rust, ruby, plain;

    Languages()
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

        swift = {{{wordsRule(swiftKeywords), SyntaxRole::keyword}, {wordsRule(swiftTypes), SyntaxRole::typeName}},
                 scanOf({lineComment, blockComment, tripleDouble, doubleQuoted, numberUnderscored})};
        javascript = {{{wordsRule(jsKeywords), SyntaxRole::keyword}},
                      scanOf({lineComment, blockComment, doubleQuoted, singleQuoted, templateString,
                              numberUnderscored})};
        python = {{{wordsRule(pythonKeywords), SyntaxRole::keyword}},
                  scanOf({hashComment, tripleDouble, tripleSingle, doubleQuoted, singleQuoted, numberUnderscored})};
        java = {{},
                scanOf({lineComment, blockComment, tripleDouble, doubleQuoted, characterLiteral, numberUnderscored})};
        cFamily = {{}, scanOf({lineComment, blockComment, doubleQuoted, characterLiteral, numberApostrophes})};
        go = {{},
              scanOf({lineComment, blockComment, doubleQuoted, rawBackquoted, characterLiteral, numberUnderscored})};
        rust = {{},
                scanOf({lineComment, blockComment, doubleQuotedAcrossLines, characterLiteral, numberUnderscored})};
        ruby = {{}, scanOf({hashComment, doubleQuoted, singleQuoted, numberUnderscored})};
        // Prose and unknown files: an apostrophe there is no quote.
        plain = {{}, scanOf({lineComment, blockComment, doubleQuoted, characterLiteral, numberUnderscored})};
    }

    const Language &of(SyntaxLanguage language) const
    {
        switch (language) {
        case SyntaxLanguage::swift: return swift;
        case SyntaxLanguage::javascript:
        case SyntaxLanguage::typescript: return javascript;
        case SyntaxLanguage::python: return python;
        case SyntaxLanguage::java: return java;
        case SyntaxLanguage::cpp:
        case SyntaxLanguage::objectiveC: return cFamily;
        case SyntaxLanguage::go: return go;
        case SyntaxLanguage::rust: return rust;
        case SyntaxLanguage::ruby: return ruby;
        case SyntaxLanguage::plain: return plain;
        }
        return plain;
    }
};

const Languages &languages()
{
    // One compiled set per thread: matching never shares a pattern object across threads.
    thread_local const Languages perThread;
    return perThread;
}

} // namespace

QList<SyntaxSpan> SyntaxHighlighting::computeSpans(const QString &text, SyntaxLanguage language)
{
    const int length = int(text.size());
    if (length == 0)
        return {};
    const Language &rules = languages().of(language);
    std::vector<SyntaxRole> roles(size_t(length), SyntaxRole::base);
    const auto paint = [&roles](qsizetype from, qsizetype to, SyntaxRole role) {
        std::fill(roles.begin() + from, roles.begin() + to, role);
    };
    for (const Words &words : rules.words) {
        QRegularExpressionMatchIterator it = words.expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            paint(match.capturedStart(), match.capturedEnd(), words.role);
        }
    }
    QRegularExpressionMatchIterator it = rules.tokens.expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        for (qsizetype group = 1; group <= rules.tokens.roles.size(); ++group) {
            if (match.capturedStart(int(group)) >= 0) {
                paint(match.capturedStart(), match.capturedEnd(), rules.tokens.roles[group - 1]);
                break;
            }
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
