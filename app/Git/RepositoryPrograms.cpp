#include "RepositoryPrograms.h"

#include <QCryptographicHash>

#include <algorithm>

QString RepositoryProgram::fingerprintOf(QByteArrayView kind, const QList<QByteArray> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kind);
    for (const QByteArray &part : parts) {
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString RepositoryProgram::description() const
{
    if (hook)
        return QStringLiteral("%1 (in %2)").arg(setting, origin);
    return QStringLiteral("%1 = %2 (set in %3)").arg(setting, value, origin);
}

QStringList RepositoryPrograms::fingerprints() const
{
    QStringList all;
    all.reserve(programs.size());
    for (const RepositoryProgram &program : programs)
        all.append(program.fingerprint);
    all.sort();
    all.removeDuplicates();
    return all;
}

QString RepositoryProgramText::list(const QList<RepositoryProgram> &programs, qsizetype shown)
{
    QStringList lines;
    for (qsizetype i = 0; i < programs.size() && i < shown; ++i)
        lines.append(QStringLiteral("• ") + programs.at(i).description());
    if (programs.size() > shown)
        lines.append(QStringLiteral("• and %1 more").arg(programs.size() - shown));
    return lines.join(QLatin1Char('\n'));
}

QString RepositoryProgramText::withheld(const QList<RepositoryProgram> &programs, bool folderRefused)
{
    QStringList folders;
    for (const RepositoryProgram &program : programs)
        if (program.localPath && !folders.contains(program.value))
            folders.append(program.value);
    QString text;
    if (folderRefused && !folders.isEmpty())
        text = QStringLiteral("Git was not let into %1, a folder on this machine that the repository names as where "
                              "to push or fetch, because it was not allowed for this action: a push there runs that "
                              "repository's hooks.\n\n")
                   .arg(folders.join(QStringLiteral(", ")));
    return text
        + QStringLiteral("This action ran without the repository's own programs and settings below, because they were "
                         "not allowed for it; git ran as if they were not set, which may be why it failed:\n%1\n\n"
                         "You are asked about them again the next time you do this.")
              .arg(list(programs));
}
