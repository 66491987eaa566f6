#include "ExactArguments.h"

#include <Platform/FileName.h>

#include <QProcess>

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Everything the child needs, built before the fork: between fork and exec only
// async-signal-safe calls are allowed, so no allocation happens there.
struct ExecImage {
    std::vector<QByteArray> storage;
    std::vector<char *> argv;
    std::vector<char *> envp;

    void exec() const
    {
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
};

} // namespace

void ExactArguments::apply(QProcess &process)
{
    const QStringList args = process.arguments();
    if (std::none_of(args.begin(), args.end(), [](const QString &arg) { return FileName::hasRawBytes(arg); }))
        return;

    auto image = std::make_shared<ExecImage>();
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment(); // what QProcess would pass on
    const QStringList env = environment.toStringList();
    image->storage.reserve(args.size() + env.size() + 1);
    image->storage.push_back(FileName::encode(process.program()));
    for (const QString &arg : args)
        image->storage.push_back(FileName::encode(arg));
    for (const QString &entry : env)
        image->storage.push_back(entry.toUtf8());

    const size_t argc = size_t(args.size()) + 1;
    for (size_t i = 0; i < image->storage.size(); ++i)
        (i < argc ? image->argv : image->envp).push_back(image->storage[i].data());
    image->argv.push_back(nullptr);
    image->envp.push_back(nullptr);
    process.setChildProcessModifier([image] { image->exec(); });
}
