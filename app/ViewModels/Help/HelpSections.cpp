/*
 * Looks up help sections in a fixed list and reads their Markdown pages from the resources
 * compiled into the program. An id is first mapped by pageFor() to one that is in the list, so
 * markdown() builds resource paths from listed ids alone. The search in matching() goes through
 * markdown() for each section, and pages are read afresh on every call.
 */
#include "HelpSections.h"

#include <QFile>
#include <QRegularExpression>

// Q_INIT_RESOURCE may not be used inside a namespace.
static void initHelpResources()
{
    // The pages live in a static library's resources, which nothing else pulls into a test.
    static const bool once = [] {
        // Runs on the first call only, as the initialiser of a function-local static; later calls
        // find it done.
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(once)
}

namespace HelpSections {

const QList<HelpSection> &all()
{
    static const QList<HelpSection> sections{
        {QStringLiteral("overview"), QStringLiteral("Overview"), QStringLiteral("info.circle")},
        {QStringLiteral("getting-started"), QStringLiteral("Getting Started"), QStringLiteral("star")},
        {QStringLiteral("navigation"), QStringLiteral("Navigation"), QStringLiteral("arrow.up.arrow.down")},
        {QStringLiteral("diff-viewing"), QStringLiteral("Viewing Diffs"), QStringLiteral("arrow.left.arrow.right")},
        {QStringLiteral("git-features"), QStringLiteral("Git Features"), QStringLiteral("arrow.triangle.branch")},
        {QStringLiteral("spec-library"), QStringLiteral("Spec Library"), QStringLiteral("doc.text.image")},
        {QStringLiteral("ai-features"), QStringLiteral("AI Features"), QStringLiteral("sparkles")},
        {QStringLiteral("voice-dictation"), QStringLiteral("Voice Dictation"), QStringLiteral("mic")},
        {QStringLiteral("keyboard-shortcuts"), QStringLiteral("Keyboard Shortcuts"), QStringLiteral("keyboard")},
        {QStringLiteral("troubleshooting"), QStringLiteral("Troubleshooting"), QStringLiteral("wrench.and.screwdriver")},
    };
    return sections;
}

QString pageFor(const QString &id)
{
    for (const HelpSection &section : all())
        if (section.id == id)
            return id;
    // The fallback is whichever section stands first, so the list must not be empty, and
    // reordering it changes the page shown for an unknown id: "Navigation" with a capital N
    // matches nothing and gives "overview".
    return all().constFirst().id;
}

QString markdown(const QString &id)
{
    // Must come before the file is opened, or a statically linked program may not find the
    // ":/help" paths.
    initHelpResources();
    QFile file(QStringLiteral(":/help/%1.md").arg(pageFor(id)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<HelpSection> matching(const QString &search)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Skipping empty parts drops leading and trailing blanks: "  git  diff " gives "git" and
    // "diff", and a blank search gives no words.
    const QStringList words = search.split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return all();
    QList<HelpSection> out;
    for (const HelpSection &section : all()) {
        // The line feed keeps a word from matching across the end of the title and the start of
        // the page.
        const QString text = section.title + QLatin1Char('\n') + markdown(section.id);
        const bool hit = std::all_of(words.cbegin(), words.cend(),
                                     [&text](const QString &word) { return text.contains(word, Qt::CaseInsensitive); });
        if (hit)
            out.append(section);
    }
    return out;
}

} // namespace HelpSections
