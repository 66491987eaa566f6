// `git diff` output for one file and the file's current text, both from a repository someone
// else prepared: any bytes, hunk headers with any numbers, combined and binary diffs.
// Input: the diff, then optionally a NUL and the current file contents.
#include "FuzzCheck.h"

#include "Git/DiffLoader.h"
#include <Models/DiffParser.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

using Type = DiffLine::ChangeType;

// Tallies of one line list by change type, so that lists can be compared without matching their
// lines.
struct Counts {
    qsizetype separators = 0, removed = 0, added = 0, unchanged = 0;
};

// Checks each line on its own while counting; a broken rule aborts the run here, before the lists
// are compared.
Counts count(const QList<DiffLine> &lines)
{
    Counts c;
    for (const DiffLine &line : lines) {
        const bool separator = line.changeType == Type::contextSeparator;
        // Both sides are booleans, so this demands exactly one of the two: a separator or a line
        // number.
        ZW_FUZZ_CHECK(separator != line.lineNumber.has_value(), "a separator with a line number, or a line without");
        ZW_FUZZ_CHECK(!line.content.contains(u'\n'), "a line holds a line feed");
        switch (line.changeType) {
        case Type::contextSeparator: ++c.separators; break;
        case Type::removed: ++c.removed; break;
        case Type::added: ++c.added; break;
        case Type::unchanged: ++c.unchanged; break;
        }
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first NUL splits the input: "ab\0cd" gives the diff "ab" and the text "cd", and later
    // NULs stay in the text. Without one, the whole input is the diff and the text is empty.
    const qsizetype nul = input.indexOf('\0');
    const QString diff = DiffLoader::decodeText(nul < 0 ? input : input.left(nul));
    const QString current = nul < 0 ? QString() : DiffLoader::decodeText(input.mid(nul + 1));

    const ProcessedDiff parsed = DiffParser::processGitDiff(diff, current);

    const Counts old = count(parsed.oldLines);
    const Counts now = count(parsed.newLines);
    const Counts unified = count(parsed.unifiedLines);
    ZW_FUZZ_CHECK(old.added == 0 && now.removed == 0, "a line on the wrong side");
    ZW_FUZZ_CHECK(old.separators == now.separators && now.separators == unified.separators,
                  "the lists disagree on the hunks");
    // With 2 unchanged, 1 removed and 3 added lines, the old side counts 2 and 1, the new side 2
    // and 3, and the unified list 2, 1 and 3.
    ZW_FUZZ_CHECK(old.unchanged == now.unchanged && unified.unchanged == now.unchanged
                      && unified.removed == old.removed && unified.added == now.added,
                  "the unified list is not the two sides merged");
    for (const QList<DiffLine> *side : {&parsed.oldLines, &parsed.newLines})
        for (const DiffLine &line : *side)
            ZW_FUZZ_CHECK(line.changeType != Type::contextSeparator || line.content == QLatin1String("..."),
                          "a side's separator is not \"...\"");
    // Reached only when every check held, as a failed one aborts.
    return 0;
}
