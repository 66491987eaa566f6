#include "IndexEntries.h"

#include <Platform/FileName.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void putNumber(QByteArray &out, size_t n)
{
    while (n >= 0x80) {
        out.append(char((n & 0x7f) | 0x80));
        n >>= 7;
    }
    out.append(char(n));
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

// FNV-1a over the bytes that say what an entry records: a rewrite of the entry with other
// content, another mode, stage or bit gives another digest (stat data alone does not).
quint64 mixed(quint64 hash, const void *bytes, size_t size)
{
    const auto *at = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash ^= at[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

quint64 digestWith(quint64 hash, const IndexFile::Entry &entry)
{
    const quint32 fields[] = {entry.mode, quint32(entry.stage),
                              quint32(entry.assumeUnchanged) | quint32(entry.skipWorktree) << 1
                                  | quint32(entry.intentToAdd) << 2};
    hash = mixed(hash, fields, sizeof fields);
    return mixed(hash, entry.id.data(), entry.id.size());
}

constexpr quint64 kDigestStart = 0xcbf29ce484222325ULL;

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
                                                          const QStringList &wanted, qsizetype maxMoved, QString *why)
{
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
    const char *oldAt = before ? before->m_paths.constData() : nullptr;
    qsizetype oldLeft = before ? before->m_count : 0;
    size_t oldIndex = 0;
    std::string oldPath;
    const auto oldNext = [&] {
        const size_t common = takeNumber(oldAt);
        const size_t suffix = takeNumber(oldAt);
        oldPath.resize(std::min(common, oldPath.size()));
        oldPath.append(oldAt, suffix);
        oldAt += suffix;
        --oldLeft;
    };
    bool oldValid = false;
    const auto advanceOld = [&] {
        if (oldValid)
            ++oldIndex;
        oldValid = oldLeft > 0;
        if (oldValid)
            oldNext();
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
        if (entries->m_count > 0 && !(previous < path))
            disordered = true;
        const size_t common = entries->m_count > 0 ? sharedPrefix(previous, path) : 0;
        putNumber(entries->m_paths, common);
        putNumber(entries->m_paths, path.size() - common);
        entries->m_paths.append(path.data() + common, qsizetype(path.size() - common));
        entries->m_digests.push_back(digest);
        ++entries->m_count;
        previous = path;

        bool isMoved = false;
        if (before && !disordered) {
            // Paths of the version before that sort first are no longer in the index.
            while (oldValid && std::string_view(oldPath) < std::string_view(path)) {
                noteAsked(oldPath);
                note(Now{decoded(oldPath), {}, {}});
                advanceOld();
            }
            if (oldValid && oldPath == path) {
                isMoved = before->m_digests[oldIndex] != digest;
                advanceOld();
            } else {
                isMoved = true;
            }
        }
        const std::optional<qsizetype> at = asked.find(path);
        if (at)
            askedSeen[size_t(*at)] = true;
        if (isMoved || at) {
            Now now{decoded(path), gathered, {}};
            const size_t idSize = gathered.empty() ? 0 : gatheredIds.size() / gathered.size();
            for (size_t i = 0; i < gathered.size(); ++i)
                now.ids.push_back(QByteArray(gatheredIds.data() + i * idSize, qsizetype(idSize)).toHex());
            note(std::move(now));
        }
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
            if (entry.assumeUnchanged || entry.skipWorktree)
                compared.hidden.insert(decoded(entry.path),
                                       entry.skipWorktree && entry.assumeUnchanged ? HiddenFromStatus::both
                                       : entry.skipWorktree                       ? HiddenFromStatus::skipWorktree
                                                                                  : HiddenFromStatus::assumeUnchanged);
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
            noteAsked(oldPath);
            note(Now{decoded(oldPath), {}, {}});
            advanceOld();
        }
    }
    for (qsizetype i = 0; i < asked.size(); ++i) {
        if (!askedSeen[size_t(i)])
            note(Now{wantedOnce.at(i), {}, {}});
    }
    entries->m_paths.squeeze();
    compared.entries = std::move(entries);
    compared.read = *read;
    if (before && !overflow)
        compared.moved = std::move(moved);
    return compared;
}
