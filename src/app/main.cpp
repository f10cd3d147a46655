#include "app/TabrixHolvaneApp.h"
#include "platform/InstanceGuard.h"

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
    CTabrixHolvaneApp app(argc, argv, g_instanceGuard.CreationError());
    return app.Run();
}
