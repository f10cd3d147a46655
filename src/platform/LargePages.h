#pragma once
// @short Large buffers filled from files: backed by large pages where the system offers them, so
// that filling 20 MB takes a few page faults rather than five thousand.

#include <cstddef>

/// Asks for large pages behind a freshly allocated, still untouched buffer of `size` bytes. Does
/// nothing for buffers under a few megabytes, for pages already touched, or where the system has
/// no such pages; the buffer's contents and lifetime are not affected.
void PreferLargePages(void* data, std::size_t size);
