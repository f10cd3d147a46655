#pragma once
// @short Points TMPDIR at a fresh folder for one test, so that the files an export leaves for the
// engine (the item header file above all) meet no other test's running at the same time.

#include "support/ScopedEnvFolder.h"

namespace testsupport {

class ScopedTempDir : public ScopedEnvFolder
{
public:
    ScopedTempDir() : ScopedEnvFolder("TMPDIR") {}
};

} // namespace testsupport
