#pragma once
// @short Points XDG_RUNTIME_DIR at a fresh folder for one test, so its record sockets meet no others.

#include "support/ScopedEnvFolder.h"

namespace testsupport {

class ScopedRuntimeDir : public ScopedEnvFolder
{
public:
    ScopedRuntimeDir() : ScopedEnvFolder("XDG_RUNTIME_DIR") {}
};

} // namespace testsupport
