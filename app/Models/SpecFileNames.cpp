/*
 * Builds and parses numbered spec and plan file names purely as text. slug() prepares the last
 * part for specName() and planName(); in the other direction numberOf() reads the number back, and
 * nextNumber() folds those numbers into the next free one. isSpecName() and planCandidates()
 * recognise a spec and derive its plan's name. The three constants below are shared by both
 * directions, so changing one alters what is written and what is recognised together.
 */
#include "SpecFileNames.h"

#include <limits>

namespace {

const QString kMarkdown = QStringLiteral(".md");
const QString kSpecPart = QStringLiteral("user-spec-");
const QString kPlanPart = QStringLiteral("claude-plan-");

std::optional<qint64> decimal(QStringView piece)
{
    if (piece.startsWith(QLatin1Char('+')))
        piece = piece.mid(1);
    if (piece.isEmpty())
        return std::nullopt;
    // Digits are checked by hand, so signs, blanks and non-ASCII digits inside the piece are
    // refused.
    qint64 value = 0;
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, a digit 7 passes and gives the largest qint64, while an 8 lowers the
        // limit to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

/// The name with the first "user-spec-" that follows the number (or starts the name) replaced.
QString planNameFor(const QString &specFileName)
{
    QString name = specFileName;
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    // Without a dash the index is -1 and the search starts at 0. For "12-user-spec-login.md" the
    // dash is at 2 and the match at 3, giving "12-claude-plan-login.md".
    const qsizetype at = name.startsWith(kSpecPart) ? 0 : name.indexOf(kSpecPart, dash + 1);
    if (at >= 0)
        name.replace(at, kSpecPart.size(), kPlanPart);
    return name;
}

} // namespace

QString SpecFileNames::slug(const QString &taskName)
{
    const QString lower = taskName.toLower();
    QString out;
    out.reserve(lower.size());
    // Runs of dashes are not collapsed: "Fix: Login - Bug" becomes "fix-login---bug". Accented
    // letters are dropped, not transliterated.
    for (const QChar c : lower) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('-'))
            out.append(QLatin1Char('-'));
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    return out;
}

QString SpecFileNames::specName(qint64 number, const QString &slug)
{
    return QString::number(number) + QLatin1Char('-') + kSpecPart + slug + kMarkdown;
}

QString SpecFileNames::planName(qint64 number, const QString &slug)
{
    return QString::number(number) + QLatin1Char('-') + kPlanPart + slug + kMarkdown;
}

std::optional<qint64> SpecFileNames::numberOf(const QString &entryName)
{
    if (!entryName.endsWith(kMarkdown))
        return std::nullopt;
    const QStringView base = QStringView(entryName).chopped(kMarkdown.size());
    // Returns on the first pass, so only the first non-empty piece counts: "7-user-spec-a.md"
    // gives 7, "notes-7.md" gives nullopt.
    for (const QStringView piece : base.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        return decimal(piece);
    return std::nullopt;
}

std::optional<qint64> SpecFileNames::nextNumber(const QStringList &entryNames)
{
    qint64 highest = 0;
    // Plans and other numbered ".md" files count too, so "3-a.md" and "12-claude-plan-b.md" lead
    // to 13.
    for (const QString &name : entryNames)
        if (const std::optional<qint64> number = numberOf(name))
            highest = std::max(highest, *number);
    if (highest == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return highest + 1;
}

bool SpecFileNames::isSpecName(const QString &fileName)
{
    if (!fileName.endsWith(kMarkdown))
        return false;
    if (fileName.startsWith(kSpecPart))
        return true;
    const qsizetype dash = fileName.indexOf(QLatin1Char('-'));
    // Tests that a number is present, not its value, so "0-user-spec-a.md" qualifies.
    return dash > 0 && decimal(QStringView(fileName).left(dash)) && QStringView(fileName).mid(dash + 1).startsWith(kSpecPart);
}

QStringList SpecFileNames::planCandidates(const QString &specPath)
{
    const qsizetype slash = specPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = specPath.left(slash);
    const QString plan = planNameFor(specPath.mid(slash + 1));
    return {folder + QLatin1Char('/') + plan, folder + QStringLiteral("/.plans/") + plan};
}

bool SpecFileNames::isSpecPath(const QString &path)
{
    // The slashes on both sides keep a folder such as "myspecs" from matching.
    return path.contains(QLatin1String("/specs/")) || path.contains(QLatin1String("/spec/"));
}
