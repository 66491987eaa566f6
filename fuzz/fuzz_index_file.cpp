// The index of a repository someone else made, or that an agent rewrote: read without git after
// every write of it. Input: the file's bytes.
#include "FuzzCheck.h"

#include "Git/IndexEntries.h"
#include "Git/IndexFile.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = ::memfd_create("index", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    for (size_t written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        written += size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    size_t entries = 0;
    QString why;
    const std::optional<IndexFile::Read> read = IndexFile::forEachOpened(
        fd, QStringLiteral("index"),
        [&entries](const IndexFile::Entry &entry) {
            ZW_FUZZ_CHECK(!entry.path.empty(), "an entry without a name");
            ZW_FUZZ_CHECK(std::memchr(entry.path.data(), 0, entry.path.size()) == nullptr, "a name holds a zero byte");
            ZW_FUZZ_CHECK(entry.id.size() == 20 || entry.id.size() == 32, "an id of no known length");
            ZW_FUZZ_CHECK(entry.stage >= 0 && entry.stage <= 3, "a stage git has not");
            ++entries;
        },
        &why);
    ZW_FUZZ_CHECK(read || !why.isEmpty(), "a refusal without its reason");
    // An entry takes at least its fixed part: never more entries than the bytes could hold.
    ZW_FUZZ_CHECK(entries * 62 <= size, "more entries than bytes");
    ::close(fd);

    // The same bytes as the entries a refresh keeps, then set against themselves: an index read
    // again unchanged moves nothing, whatever it holds.
    static const QString kept = [] {
        char name[] = "/tmp/zw-fuzz-index.XXXXXX";
        const int made = ::mkstemp(name);
        if (made >= 0)
            ::close(made);
        return QString::fromLocal8Bit(name);
    }();
    const int file = ::open(kept.toLocal8Bit().constData(), O_WRONLY | O_TRUNC);
    if (file < 0)
        return 0;
    const bool written = ::write(file, data, size) == ssize_t(size);
    ::close(file);
    if (!written)
        return 0;
    const std::optional<IndexEntries::Compared> first = IndexEntries::read(kept, nullptr, {}, 8, &why);
    if (!first)
        return 0;
    ZW_FUZZ_CHECK(size_t(first->entries->size()) <= entries, "more paths than entries");
    const std::optional<IndexEntries::Compared> again =
        IndexEntries::read(kept, first->entries.get(), {QStringLiteral("a")}, 8, &why);
    ZW_FUZZ_CHECK(again && again->moved, "the same bytes read once and not again");
    ZW_FUZZ_CHECK(again->moved->size() <= 1, "an index unchanged moved its entries");
    ZW_FUZZ_CHECK(again->entries->size() == first->entries->size(), "the same bytes held other paths");
    return 0;
}
