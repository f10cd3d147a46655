#pragma once
// @short A GMime stream that passes every byte on to another one unchanged and ticks the thread's
// keep-alive hook on each write, so that composing a large message keeps its window alive.

#include "mail/GObjectRef.h"

#include <gmime/gmime.h>

namespace mime {

/// A filter stream over `target`: whatever is written to it reaches `target` unchanged. Flush it
/// before `target` is read.
GObjectRef<GMimeStream> KeepAliveStream(GMimeStream* target);

} // namespace mime
