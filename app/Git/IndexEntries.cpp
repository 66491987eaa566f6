#include "IndexEntries.h"

#include <Platform/FileName.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void putNumber(std::string &out, size_t n)
{
    while (n >= 0x80) {
        out.push_back(char((n & 0x7f) | 0x80));
        n >>= 7;
    }
    out.push_back(char(n));
}

size_t takeNumber(const char *&at)
{
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        n |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
    }
}

// A digest of what an entry records: a rewrite of the entry with other content, another mode,
// stage or bit gives another one (stat data alone does not). Chained over a path's entries.
quint64 digestWith(quint64 hash, const IndexFile::Entry &entry)
{
    const quint64 fields = quint64(entry.mode) | quint64(entry.stage) << 32 | quint64(entry.assumeUnchanged) << 34
                           | quint64(entry.skipWorktree) << 35 | quint64(entry.intentToAdd) << 36;
    return qHashBits(entry.id.data(), entry.id.size(), size_t(hash * 0x9e3779b97f4a7c15ULL ^ fields));
}

constexpr quint64 kDigestStart = 0x243f6a8885a308d3ULL;

size_t sharedPrefix(std::string_view a, std::string_view b)
{
    const size_t most = std::min(a.size(), b.size());
    size_t n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

QString decoded(std::string_view path)
{
    return FileName::decode(QByteArray(path.data(), qsizetype(path.size())));
}

} // namespace

std::optional<IndexEntries::Compared> IndexEntries::read(const QString &indexPath, const IndexEntries *before,
                                                          const QStringList &wanted, qsizetype maxMoved, QString *why,
                                                          const QStringList &holdsOf)
{
    const IndexFile::PathLookup holding(holdsOf);
    Compared compared;
    auto entries = std::make_shared<IndexEntries>();
    std::vector<Now> moved;
    bool overflow = false;
    const QSet<QString> unique(wanted.cbegin(), wanted.cend());
    const QStringList wantedOnce(unique.cbegin(), unique.cend());
    const IndexFile::PathLookup asked(wantedOnce);
    std::vector<bool> askedSeen(size_t(asked.size()), false);
    // A path that left the index is reported once, whether it moved or was asked about.
    const auto noteAsked = [&](std::string_view gone) {
        if (const std::optional<qsizetype> at = asked.find(gone))
            askedSeen[size_t(*at)] = true;
    };

    // The version before, walked once beside the new one: both list their paths in git's order.
    std::optional<Paths> old;
    if (before)
        old.emplace(*before);
    size_t oldIndex = 0;
    bool oldValid = false;
    const auto advanceOld = [&] {
        if (oldValid)
            ++oldIndex;
        oldValid = old && old->next();
    };
    advanceOld();

    const auto note = [&](Now now) {
        if (overflow)
            return;
        if (qsizetype(moved.size()) >= maxMoved) {
            overflow = true;
            moved.clear();
            return;
        }
        moved.push_back(std::move(now));
    };

    std::string path;     // the path whose entries are being gathered
    std::string previous; // the path stored before it
    bool any = false;
    bool disordered = false;
    quint64 digest = kDigestStart;
    std::vector<IndexFile::Entry> gathered;
    std::string gatheredIds; // their raw ids, one after another (each entry's the same length)

    const auto flush = [&] {
        if (!any)
            return;
        const size_t common = entries->m_count > 0 ? sharedPrefix(previous, path) : 0;
        // In git's order: after the path before it, byte by byte, a path before any longer one it begins.
        if (entries->m_count > 0
            && (common == path.size()
                || (common < previous.size()
                    && static_cast<unsigned char>(previous[common]) > static_cast<unsigned char>(path[common]))))
            disordered = true;
        putNumber(entries->m_paths, common);
        putNumber(entries->m_paths, path.size() - common);
        entries->m_paths.append(path, common, std::string::npos);
        entries->m_digests.push_back(digest);
        ++entries->m_count;

        bool isMoved = false;
        if (before && !disordered) {
            // Paths of the version before that sort first are no longer in the index.
            while (oldValid && std::string_view(old->path()) < std::string_view(path)) {
                noteAsked(old->path());
                note(Now{decoded(old->path()), {}, {}});
                advanceOld();
            }
            if (oldValid && old->path() == path) {
                isMoved = before->m_digests[oldIndex] != digest;
                advanceOld();
            } else {
                isMoved = true;
            }
        }
        const std::optional<qsizetype> at = asked.size() > 0 ? asked.find(path) : std::nullopt;
        if (at)
            askedSeen[size_t(*at)] = true;
        if (isMoved || at) {
            Now now{decoded(path), gathered, {}};
            const size_t idSize = gathered.empty() ? 0 : gatheredIds.size() / gathered.size();
            for (size_t i = 0; i < gathered.size(); ++i)
                now.ids.push_back(QByteArray(gatheredIds.data() + i * idSize, qsizetype(idSize)).toHex());
            note(std::move(now));
        }
        // Its bytes are assigned afresh by the next entry.
        previous.swap(path);
    };

    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        indexPath,
        [&](const IndexFile::Entry &entry) {
            if (!any || entry.path != std::string_view(path)) {
                flush();
                path.assign(entry.path);
                digest = kDigestStart;
                gathered.clear();
                gatheredIds.clear();
                any = true;
            }
            digest = digestWith(digest, entry);
            if (holding.size() > 0) {
                if (const std::optional<qsizetype> at = holding.find(entry.path))
                    compared.held.insert(holdsOf.at(*at));
            }
            if (entry.intentToAdd)
                compared.intentToAdd.append(decoded(entry.path));
            if (entry.assumeUnchanged || entry.skipWorktree)
                compared.hidden.insert(decoded(entry.path),
                                       hiddenFromStatusOfBits(entry.skipWorktree, entry.assumeUnchanged));
            // Only a few paths are ever asked about or moved: the copies are kept for any path
            // until the next one starts, and cost a path's worth.
            // git keeps one entry of a path per stage, four at most.
            if (gathered.size() >= 4) {
                disordered = true;
                return;
            }
            IndexFile::Entry kept = entry;
            kept.path = {};
            kept.id = {};
            gathered.push_back(kept);
            gatheredIds.append(entry.id);
        },
        why,
        // git checks the sum when it reads this index for the files the refresh asks about; a
        // file it did not write whole is refused there, and hashing it here would cost more
        // than the read.
        IndexFile::Checksum::unchecked);
    if (!read)
        return std::nullopt;
    flush();
    if (disordered) {
        if (why)
            *why = QStringLiteral("the index lists its paths out of order");
        return std::nullopt;
    }
    if (before) {
        while (oldValid) {
            noteAsked(old->path());
            note(Now{decoded(old->path()), {}, {}});
            advanceOld();
        }
    }
    for (qsizetype i = 0; i < asked.size(); ++i) {
        if (!askedSeen[size_t(i)])
            note(Now{wantedOnce.at(i), {}, {}});
    }
    entries->m_paths.shrink_to_fit();
    compared.entries = std::move(entries);
    compared.read = *read;
    if (before && !overflow)
        compared.moved = std::move(moved);
    return compared;
}

bool IndexEntries::Paths::next()
{
    if (m_left <= 0)
        return false;
    const size_t common = takeNumber(m_at);
    const size_t suffix = takeNumber(m_at);
    m_path.resize(std::min(common, m_path.size()));
    m_path.append(m_at, suffix);
    m_at += suffix;
    --m_left;
    return true;
}

