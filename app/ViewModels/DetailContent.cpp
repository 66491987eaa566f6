/*
 * Picks the view for a selected file and turns a provider id into its label. Both functions keep
 * no state and work on their arguments alone. The ids are matched exactly, case included, and an
 * id outside the list gives "Unknown".
 */
#include "DetailContent.h"

#include <QStringList>

DetailContentKind DetailContent::kindFor(const std::optional<QString> &selectedFile, bool showDiffView)
{
    if (!selectedFile)
        return DetailContentKind::emptyState;
    // Asked before the file type, so a Markdown file or image shows its diff too.
    if (showDiffView)
        return DetailContentKind::diff;
    static const QStringList markdown{"md", "markdown", "mdown", "mkd", "mdwn"};
    static const QStringList images{"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "tiff", "ico", "heic"};
    // The folders go first, so their dots do not count: "v1.2/README" gives "README", an empty
    // extension and the code view, while "docs/Notes.MD" gives "md".
    const QString name = selectedFile->mid(selectedFile->lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (markdown.contains(ext))
        return DetailContentKind::markdown;
    if (images.contains(ext))
        return DetailContentKind::image;
    return DetailContentKind::code;
}

QString DetailContent::providerName(const QString &provider)
{
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("Claude Code");
    if (provider == QLatin1String("anthropic-api"))
        return QStringLiteral("Anthropic API");
    if (provider == QLatin1String("openai-api"))
        return QStringLiteral("OpenAI API");
    if (provider == QLatin1String("grok-api"))
        return QStringLiteral("Grok API");
    if (provider == QLatin1String("zelto-cli"))
        return QStringLiteral("Zelto CLI");
    return QStringLiteral("Unknown");
}
