// Entries for the repository's ".gitignore": built from file names someone else chose and
// appended to a ".gitignore" someone else wrote.
// Input: one flag byte (1: a folder, 2: skip when present), the relative path, a NUL, then the
// existing ".gitignore" contents.
#include "FuzzCheck.h"

#include "Git/GitignoreFile.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {

// A relative path as the file rows pass it: no empty component, no line break (names with one
// are refused before an entry is built: git cannot express them).
bool isPlainRelativePath(const QByteArray &path)
{
    return !path.isEmpty() && !path.startsWith('/') && !path.endsWith('/') && !path.contains("//")
        && !path.contains('\n') && !path.contains('\r');
}

// Git's trailing-space rule: unescaped spaces at the end of a pattern are dropped.
QByteArray trimTrailingSpaces(const QByteArray &pattern)
{
    qsizetype lastSpace = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == ' ') {
            if (lastSpace < 0)
                lastSpace = i;
        } else {
            if (pattern[i] == '\\' && ++i == pattern.size())
                return pattern;
            lastSpace = -1;
        }
    }
    return lastSpace < 0 ? pattern : pattern.left(lastSpace);
}

// Reads `line` as git reads one ".gitignore" line and checks that it ignores exactly the one
// path: not a comment or negation, anchored to the top, folder-only when it is a folder, and
// free of unescaped wildcards.
void checkMatchesExactly(const QByteArray &line, const QByteArray &path, bool isDirectory)
{
    ZW_FUZZ_CHECK(!line.contains('\n'), "the entry is more than one line");
    ZW_FUZZ_CHECK(!line.startsWith('#') && !line.startsWith('!'), "the entry is a comment or a negation");
    QByteArray pattern = trimTrailingSpaces(line);
    const bool folderOnly = pattern.endsWith('/');
    ZW_FUZZ_CHECK(folderOnly == isDirectory, "the entry's folder flag is wrong");
    if (folderOnly)
        pattern.chop(1);
    ZW_FUZZ_CHECK(pattern.contains('/'), "the entry is not anchored, so it matches at every depth");
    if (pattern.startsWith('/'))
        pattern.remove(0, 1);
    QByteArray literal;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\') {
            ZW_FUZZ_CHECK(i + 1 < pattern.size(), "the entry ends in a lone backslash");
            c = pattern[++i];
        } else {
            ZW_FUZZ_CHECK(c != '*' && c != '?' && c != '[', "the entry holds an unescaped wildcard");
        }
        literal += c;
    }
    ZW_FUZZ_CHECK(literal == path, "the entry names another path");
}

// The separators the "already present" check splits lines at.
bool holdsLineSeparator(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.contains(separators);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool isDirectory = data[0] & 1;
    const bool skipIfPresent = data[0] & 2;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    const QByteArray pathBytes = nul < 0 ? rest : rest.left(nul);
    const QByteArray existing = nul < 0 ? QByteArray() : rest.mid(nul + 1);
    const QString path = QString::fromUtf8(pathBytes);

    const QString entry = GitignoreFile::entryFor(path, isDirectory);
    if (!isPlainRelativePath(pathBytes) || path.toUtf8() != pathBytes)
        return 0;
    checkMatchesExactly(entry.toUtf8(), pathBytes, isDirectory);

    const std::optional<QByteArray> appended = GitignoreFile::appendedContents(existing, entry, skipIfPresent);
    if (!appended) {
        ZW_FUZZ_CHECK(skipIfPresent, "nothing appended although asked to append");
        return 0;
    }
    // What was there stays; exactly one line follows it, on a line of its own.
    ZW_FUZZ_CHECK(appended->startsWith(existing), "the existing contents changed");
    const QByteArray added = appended->mid(existing.size());
    const bool needsLineEnd = !existing.isEmpty() && !existing.endsWith('\n');
    ZW_FUZZ_CHECK(added == (needsLineEnd ? QByteArray("\n") : QByteArray()) + entry.toUtf8() + '\n',
                  "the appended bytes are not the entry on a line of its own");
    if (!holdsLineSeparator(entry))
        ZW_FUZZ_CHECK(!GitignoreFile::appendedContents(*appended, entry, true), "an entry just appended is not found");
    return 0;
}
