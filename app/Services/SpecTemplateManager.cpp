#include "SpecTemplateManager.h"

#include "Services/AtomicWrite.h"
#include "SpecsFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool writeAtomically(const QString &path, const QString &text, QString *error)
{
    if (const std::optional<QString> failure = writeFileAtomically(path, text.toUtf8())) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, *failure);
        return false;
    }
    return true;
}

} // namespace

SpecTemplateManager &SpecTemplateManager::shared()
{
    static SpecTemplateManager manager;
    return manager;
}

int SpecTemplateManager::nextSpecNumber(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return 1;
    qint64 highest = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.md")}, QDir::Files | QDir::Hidden)) {
        const QStringList pieces = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        bool ok = false;
        const qint64 number = pieces.first().toLongLong(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return int(highest + 1);
}

QString SpecTemplateManager::slug(const QString &name)
{
    QString out;
    bool dash = false;
    for (const QChar c : name.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            out.append(c);
            dash = false;
        } else if (!dash && !out.isEmpty()) {
            out.append(QLatin1Char('-'));
            dash = true;
        }
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("spec") : out;
}

QString SpecTemplateManager::createSpecFileWithTemplate(const QString &taskName, const QString &focus,
                                                        const QString &templateId, const QString &repositoryRoot,
                                                        bool isAIEnhanced, QString *error)
{
    Q_UNUSED(isAIEnhanced)
    const std::optional<QString> folder = SpecsFolder::forRepository(repositoryRoot, error);
    if (!folder)
        return {};
    if (!QDir().mkpath(*folder)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(*folder);
        return {};
    }
    const int number = nextSpecNumber(*folder);
    const QString base = slug(taskName) + QStringLiteral(".md");
    const QString specPath = *folder + QStringLiteral("/%1-user-spec-").arg(number) + base;
    const QString planPath = *folder + QStringLiteral("/%1-claude-plan-").arg(number) + base;

    const QString spec = QStringLiteral("# %1\n\nTemplate: %2\n\n## Focus\n\n%3\n").arg(taskName, templateId, focus);
    const QString plan = QStringLiteral("# Plan: %1\n\nSpec: %2\n\n## Steps\n\n1. \n")
                             .arg(taskName, QFileInfo(specPath).fileName());
    if (!writeAtomically(specPath, spec, error) || !writeAtomically(planPath, plan, error))
        return {};
    return specPath;
}
