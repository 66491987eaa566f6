#pragma once

#include <QString>
#include <QStringList>

/// The languages the code views colour; each claims a list of lower-case file extensions.
enum class SyntaxLanguage { swift, javascript, typescript, python, java, cpp, objectiveC, ruby, go, rust, plain };

/// The extensions `language` claims, in order ("cpp", "cc", ...); none for plain.
QStringList syntaxLanguageExtensions(SyntaxLanguage language);

/// The first language (in declaration order) whose extensions hold the lower-cased
/// `fileExtension` (no dot); plain when none does. "h" is C++, "m" Objective-C.
SyntaxLanguage syntaxLanguageFromFileExtension(const QString &fileExtension);
