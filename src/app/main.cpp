#include "app/TabrixHolvaneApp.h"
#include "platform/InstanceGuard.h"

// Taken before the application object exists and held until the process ends.
static CInstanceGuard g_instanceGuard(QString::fromLatin1(kInstanceMutexName));

int main(int argc, char** argv)
{
    CTabrixHolvaneApp app(argc, argv, g_instanceGuard.CreationError());
    return app.Run();
}
