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

    // On Linux QProcess starts the child with vfork semantics: it runs on a small stack inside
    // the parent's and shares the parent's memory until execve. So the child side touches
    // nothing but the prepared pointers, and this file is built without sanitizer
    // instrumentation (see app/CMakeLists.txt): an instrumented frame marks its stack redzones
    // in the shared shadow memory and, as execve does not return, never clears them, which
    // the parent later meets as a false stack overflow in its own frames.
    char *const *argv = image->argv.data();
    char *const *envp = image->envp.data();
    process.setChildProcessModifier([image, argv, envp] {
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    });
}
