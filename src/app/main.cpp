#include "app/TabrixHolvaneApp.h"
#include "platform/InstanceGuard.h"

#include <csignal>

namespace {
QString LockFolder()
{
    const QString folder = qEnvironmentVariable("TABRIX_INSTANCE_LOCK_DIR");
    return folder.isEmpty() ? CInstanceGuard::DefaultFolder() : folder;
}
}

// Taken before the application object exists and held until the process ends.
static CInstanceGuard g_instanceGuard(QString::fromLatin1(kInstanceMutexName), LockFolder());

int main(int argc, char** argv)
{
    // A file-size limit fails the write that passes it, which an export counts and reports, rather
    // than ending the program in the middle of one (the engine it starts inherits this too).
    std::signal(SIGXFSZ, SIG_IGN);
    CTabrixHolvaneApp app(argc, argv, g_instanceGuard.CreationError());
    return app.Run();
}
