// Figures for the diff parser and the highlighting span computation on large inputs:
// a 20,000-line file with 2,000 changed lines, and a 10,000-line source file.
#include "Models/DiffParser.h"
#include "Models/SyntaxHighlighting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// Runs the work five times and returns the shortest time in milliseconds, since the fastest run is
// the one least disturbed by other processes. The callable must give the same result on every
// call.
template <typename F>
double bestOfFiveMs(F &&work)
{
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        // The division by 1e6 is in floating point, so 1,500,000 ns counts as 1.5 ms.
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // 20,000 lines; every tenth line changed, in hunks of three context lines around each change.
    QString current;
    QString diff = QStringLiteral("diff --git a/big.swift b/big.swift\n--- a/big.swift\n+++ b/big.swift\n");
    for (int i = 1; i <= 20000; ++i)
        current += QStringLiteral("let value%1 = compute(%1) // line %1\n").arg(i);
    for (int change = 0; change < 2000; ++change) {
        const int line = change * 10 + 5;
        // One removed and one added line leave the numbering unshifted, so both sides share a
        // start and a length of 3 + 1 + 3 = 7.
        diff += QStringLiteral("@@ -%1,7 +%1,7 @@ func f()\n").arg(line - 3);
        for (int k = line - 3; k < line; ++k)
            diff += QStringLiteral(" let value%1 = compute(%1) // line %1\n").arg(k);
        // The added text must equal that line in current, as the context rows do, or diff and file
        // would disagree.
        diff += QStringLiteral("-let value%1 = old(%1)\n+let value%1 = compute(%1) // line %1\n").arg(line);
        for (int k = line + 1; k <= line + 3; ++k)
            diff += QStringLiteral(" let value%1 = compute(%1) // line %1\n").arg(k);
    }
    qsizetype lines = 0;
    // Building the inputs stays outside the timed call.
    const double parseMs = bestOfFiveMs([&] { lines = DiffParser::processGitDiff(diff, current).unifiedLines.size(); });
    std::printf("parse 20,000-line file, 2,000 changes (%lld unified rows): %.1f ms\n", (long long)lines, parseMs);

    QString source;
    for (int i = 0; i < 10000; ++i)
        source += QStringLiteral("    let s%1: String = \"value %1\" /* note */ + String(%1.5) // trailing\n").arg(i);
    for (const auto &[name, language] : {std::pair{"swift", SyntaxLanguage::swift},
                                          std::pair{"javascript", SyntaxLanguage::javascript},
                                          std::pair{"python", SyntaxLanguage::python},
                                          std::pair{"generic", SyntaxLanguage::cpp}}) {
        qsizetype spans = 0;
        const double ms = bestOfFiveMs([&] { spans = SyntaxHighlighting::computeSpans(source, language).size(); });
        // The source is pure ASCII, so its count of UTF-16 units equals its UTF-8 bytes.
        std::printf("highlight 10,000 lines (%lld KB) as %s: %.1f ms, %lld spans\n", (long long)(source.size() / 1024),
                    name, ms, (long long)spans);
    }
    return 0;
}
