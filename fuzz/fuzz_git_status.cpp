// `git status --porcelain=v1 -z` output of a repository someone else prepared: any file names,
// renames and copies, names that are not UTF-8, output cut anywhere.
#include "FuzzCheck.h"

#include "Git/Repository.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Skipped entries are logged: keep the log file and the preferences out of the user's
    // folders (a folder that cannot be created means no log file).
    qputenv("XDG_DATA_HOME", "/dev/null/zw-fuzz");
    qputenv("XDG_CONFIG_HOME", "/dev/null/zw-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const QHash<QString, FileStatus> status = Repository::parseStatus(output);

    // Each entry is the path of one NUL-terminated record.
    ZW_FUZZ_CHECK(status.size() <= output.count('\0') + 1, "more entries than records");
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        ZW_FUZZ_CHECK(!it.key().isEmpty() && !it.key().contains(QChar(u'\0')), "an empty path or one holding a NUL");
    return 0;
}
