/*
 * Answers from one table which application-wide names have a window form and what that form is;
 * both functions read it, so a pair added there is known to both.
 */
#include "NotificationMapping.h"

#include "NotificationNames.h"

#include <QHash>

namespace {

const QHash<QString, QString> &windowForms()
{
    using namespace NotificationNames;
    // Built once, on the first call; the reference handed out stays valid until the program ends.
    static const QHash<QString, QString> forms = {
        {refreshRepository, windowRefresh},
        {saveFile, windowSaveRequested},
        {selectFileInTree, windowFileChanged},
        {repositorySelected, windowRepositoryChanged},
        {toggleDiffView, windowToggleDiffView},
        {revertLastSession, windowRevertLastSession},
        {cloneRepository, windowCloneRepository},
    };
    return forms;
}

} // namespace

namespace NotificationMapping {

bool isWindowScoped(const QString &name)
{
    using namespace NotificationNames;
    if (windowForms().contains(name))
        return true;
    if (name == showSettings || name == showAbout || name == tokenUsageUpdated || name == editorFontChanged)
        return false;
    // By prefix alone: "windowRefresh" gives true here although mapToWindowNotification() has no
    // form for it.
    return name.startsWith(QLatin1String("window"));
}

std::optional<QString> mapToWindowNotification(const QString &name)
{
    const auto it = windowForms().constFind(name);
    if (it == windowForms().cend())
        return std::nullopt;
    return *it;
}

} // namespace NotificationMapping
