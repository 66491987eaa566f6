/*
 * Keeps one extension table, in the switch, and resolves a file extension by searching that table
 * language by language. Both directions therefore agree without a second map to maintain.
 */
#include "SyntaxLanguage.h"

QStringList syntaxLanguageExtensions(SyntaxLanguage language)
{
    switch (language) {
    case SyntaxLanguage::swift: return {QStringLiteral("swift")};
    case SyntaxLanguage::javascript: return {QStringLiteral("js"), QStringLiteral("jsx")};
    case SyntaxLanguage::typescript: return {QStringLiteral("ts"), QStringLiteral("tsx")};
    case SyntaxLanguage::python: return {QStringLiteral("py")};
    case SyntaxLanguage::java: return {QStringLiteral("java")};
    case SyntaxLanguage::cpp:
        return {QStringLiteral("cpp"), QStringLiteral("cc"), QStringLiteral("cxx"), QStringLiteral("hpp"),
                QStringLiteral("h")};
    case SyntaxLanguage::objectiveC: return {QStringLiteral("m"), QStringLiteral("mm")};
    case SyntaxLanguage::ruby: return {QStringLiteral("rb")};
    case SyntaxLanguage::go: return {QStringLiteral("go")};
    case SyntaxLanguage::rust: return {QStringLiteral("rs")};
    case SyntaxLanguage::plain: return {};
    }
    return {};
}

SyntaxLanguage syntaxLanguageFromFileExtension(const QString &fileExtension)
{
    // The table is lower-case, so "MM" must be lowered to "mm" before it can match objectiveC.
    const QString ext = fileExtension.toLower();
    // Walks the enum by its integer values, so plain has to stay the last enumerator: a language
    // declared after it would never be tried. An empty extension matches no list and ends as
    // plain.
    for (int i = int(SyntaxLanguage::swift); i < int(SyntaxLanguage::plain); ++i) {
        const auto language = SyntaxLanguage(i);
        if (syntaxLanguageExtensions(language).contains(ext))
            return language;
    }
    return SyntaxLanguage::plain;
}
