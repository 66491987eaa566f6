#include "DetailContent.h"

#include "ViewModels/MainWindow/ToolbarPresenter.h"

#include <QStringList>

DetailContentKind DetailContent::kindFor(const std::optional<QString> &selectedFile, bool showDiffView, bool fileDeleted)
{
    if (!selectedFile)
        return DetailContentKind::emptyState;
    if (showDiffView)
        return DetailContentKind::diff;
    if (fileDeleted)
        return DetailContentKind::deleted;
    static const QStringList markdown{"md", "markdown", "mdown", "mkd", "mdwn"};
    static const QStringList images{"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "tiff", "ico", "heic"};
    const QString name = selectedFile->mid(selectedFile->lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (markdown.contains(ext))
        return DetailContentKind::markdown;
    if (images.contains(ext))
        return DetailContentKind::image;
    return DetailContentKind::code;
}

QString DetailContent::deletedTitle(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1) + QStringLiteral(" was deleted");
}

QString DetailContent::deletedMessage()
{
    return QStringLiteral(
        "The file is no longer in the working tree, so there is nothing to open. Its diff shows what was removed.");
}

QString DetailContent::providerName(const QString &provider)
{
    // The toolbar's picker holds the one list of providers and their names.
    for (const GPTProvider &known : ToolbarPresenter::providers())
        if (known.value == provider)
            return known.title;
    return QStringLiteral("Unknown");
}
