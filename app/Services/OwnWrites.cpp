#include "OwnWrites.h"

#include <QMutexLocker>

void OwnWrites::note(const QString &path)
{
    const QDateTime when = m_clock.now();
    QMutexLocker lock(&m_mutex);
    // A write older than the window leaves out nothing any more: it goes, so a long session's
    // saves are not all kept.
    for (auto it = m_byPath.begin(); it != m_byPath.end();) {
        if (qAbs(it->msecsTo(when)) > windowMs)
            it = m_byPath.erase(it);
        else
            ++it;
    }
    m_byPath.insert(path, when);
}

qsizetype OwnWrites::held() const
{
    QMutexLocker lock(&m_mutex);
    return m_byPath.size();
}

bool OwnWrites::covers(const QString &path, const QDateTime &now) const
{
    QMutexLocker lock(&m_mutex);
    if (m_byPath.isEmpty())
        return false;
    auto recent = [&](const QString &key) {
        const auto it = m_byPath.constFind(key);
        return it != m_byPath.constEnd() && qAbs(it->msecsTo(now)) <= windowMs;
    };
    if (recent(path))
        return true;
    // A save writes "<file>.<random>" first and renames it over the file.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash && recent(path.left(dot));
}
