/*
 * Builds the notices for a file that is not on disk and looks up provider titles, keeping no state
 * of its own.
 */
#include "DetailContent.h"

#include "ViewModels/MainWindow/ToolbarPresenter.h"

QString DetailContent::deletedTitle(const QString &path)
{
    // Keeps only what follows the last slash: "docs/old.md" gives "old.md". Without a slash
    // lastIndexOf() returns -1, so the cut starts at 0 and the whole path is used.
    return path.mid(path.lastIndexOf(u'/') + 1) + QStringLiteral(" was deleted");
}

QString DetailContent::deletedMessage()
{
    return QStringLiteral(
        "The file is no longer in the working tree, so there is nothing to open. Its diff shows what was removed.");
}

QString DetailContent::goneTitle(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1) + QStringLiteral(" no longer exists");
}

QString DetailContent::goneMessage()
{
    return QStringLiteral("The file was removed or put away outside the application, and git has no change "
                          "of it to show. Choose another file.");
}

QString DetailContent::providerName(const QString &provider)
{
    // The toolbar's picker holds the one list of providers and their names.
    for (const GPTProvider &known : ToolbarPresenter::providers())
        if (known.value == provider)
            return known.title;
    return QStringLiteral("Unknown");
}
