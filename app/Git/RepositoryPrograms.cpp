/*
 * Turns the programs a repository would make git start into stable fingerprints, into text for a
 * question or a failure message, and into consents that the git work can call later. A grant takes
 * the fingerprints of what was shown when it is built and compares them with those of the programs
 * handed to it on each call, so both sides must be fingerprinted the same way.
 */
#include "RepositoryPrograms.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

QString RepositoryProgram::fingerprintOf(QByteArrayView kind, const QList<QByteArray> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(kind);
    for (const QByteArray &part : parts) {
        // The length and colon mark where each part ends: "ab", "c" hashes as "2:ab1:c", while
        // "a", "bc" hashes as "1:a2:bc". Without them both would feed the same bytes.
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString RepositoryProgram::description() const
{
    if (hook)
        return QStringLiteral("%1 (in %2)").arg(setting, origin);
    // One arg() call fills all three places in a single pass, so a configured value that itself
    // contains "%3" is shown as it stands. Chained calls would substitute inside it.
    return QStringLiteral("%1 = %2 (set in %3)").arg(setting, value, origin);
}

QStringList RepositoryPrograms::fingerprints() const
{
    QStringList all;
    all.reserve(programs.size());
    for (const RepositoryProgram &program : programs)
        all.append(program.fingerprint);
    // Sorting makes the result independent of the order in which the programs were gathered, so
    // two lists can be compared directly.
    all.sort();
    all.removeDuplicates();
    return all;
}

std::optional<QString> RepositoryPrograms::unaskable() const
{
    // A question lists everything its yes covers; more than one question can show is no yes to
    // ask for, and no answer the action could run on.
    if (programs.size() > kMaxAsked)
        return QStringLiteral("git was not run: this action may use %1 of the repository's programs and settings, "
                              "more than one question can list (%2), and a yes could only cover those shown.")
            .arg(QString::number(programs.size()), QString::number(kMaxAsked));
    // Nor is a value the question could show only in part: what is hidden after a cut is what
    // would run.
    for (const RepositoryProgram &program : programs) {
        // A value of exactly 4096 UTF-16 units still passes and 4097 does not; the first program
        // over the limit is the one named.
        if (program.value.size() > RepositoryProgram::kMaxShownValue)
            return QStringLiteral("git was not run: the repository's %1 holds a value of %2 characters, more than a "
                                  "question can show whole (%3), and a yes could only cover what it showed.")
                .arg(program.setting, QString::number(program.value.size()),
                     QString::number(RepositoryProgram::kMaxShownValue));
    }
    return std::nullopt;
}

QString ProgramGrant::changedText()
{
    return QStringLiteral("git was not run: the repository's programs and settings changed after you were asked about "
                          "them; run the action again to be asked about what is there now.");
}

ProgramConsent ProgramGrant::of(const RepositoryPrograms &shown, ConsentAnswer answer)
{
    const QStringList list = shown.fingerprints();
    // The set and the answer are captured by value, so the consent stays usable after `shown` is
    // gone.
    return [shownSet = QSet<QString>(list.cbegin(), list.cend()), answer](const RepositoryPrograms &programs) {
        if (answer.cancels() || answer.refuses())
            return answer;
        // What the runner reads now is what git would meet: a program the question did not
        // show (a hook made executable, a key written meanwhile) was never answered.
        const QStringList wanted = programs.fingerprints();
        // Only additions refuse the run: if A and B were shown, finding just A, or nothing, keeps
        // the answer, while A and C is refused. This holds for a "without them" answer as well as
        // for a yes.
        for (const QString &one : wanted)
            if (!shownSet.contains(one))
                return ConsentAnswer::refused(changedText());
        return answer;
    };
}

ProgramConsent ProgramGrant::refusing(const QString &why)
{
    return [why](const RepositoryPrograms &) { return ConsentAnswer::refused(why); };
}

QString RepositoryProgramText::list(const QList<RepositoryProgram> &programs, qsizetype shown)
{
    QStringList lines;
    for (qsizetype i = 0; i < programs.size() && i < shown; ++i)
        lines.append(QStringLiteral("• ") + programs.at(i).description());
    // With 15 programs and the default of 12, twelve are described and the last line reads "and 3
    // more".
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
    // Needs both the refusal and at least one local folder among the programs; otherwise the
    // message starts at the general paragraph.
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
