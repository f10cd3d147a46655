/*
 * Defines a private GMime filter type whose filter and complete steps hand their input back
 * untouched and call CKeepAlive::Tick. KeepAliveStream wraps a target stream in a
 * GMimeStreamFilter that carries one such filter.
 */
#include "mail/KeepAliveFilter.h"

#include "platform/KeepAlive.h"

namespace {

struct KeepAliveFilter
{
    GMimeFilter parent;
};

struct KeepAliveFilterClass
{
    GMimeFilterClass parent_class;
};

GType keep_alive_filter_get_type();
G_DEFINE_TYPE(KeepAliveFilter, keep_alive_filter, GMIME_TYPE_FILTER)

void PassThrough(GMimeFilter*, char* in, size_t length, size_t prespace, char** out, size_t* outLength,
                 size_t* outPrespace)
{
    *out = in;
    *outLength = length;
    *outPrespace = prespace;
    // Called once for each block the filter stream passes on, including the final one.
    CKeepAlive::Tick();
}

GMimeFilter* CopyFilter(GMimeFilter*)
{
    // The filter keeps no state, so a copy is just a fresh instance.
    return GMIME_FILTER(g_object_new(keep_alive_filter_get_type(), nullptr));
}

void ResetFilter(GMimeFilter*) {}

void keep_alive_filter_class_init(KeepAliveFilterClass* klass)
{
    GMimeFilterClass* filter = GMIME_FILTER_CLASS(klass);
    filter->copy = CopyFilter;
    filter->filter = PassThrough;
    // The complete step passes bytes through the same way, so the last bytes flushed reach the
    // target unchanged too.
    filter->complete = PassThrough;
    filter->reset = ResetFilter;
}

void keep_alive_filter_init(KeepAliveFilter*) {}

} // namespace

namespace mime {

GObjectRef<GMimeStream> KeepAliveStream(GMimeStream* target)
{
    // Adopt, because the _new call returns a reference the caller owns.
    auto stream = GObjectRef<GMimeStream>::Adopt(g_mime_stream_filter_new(target));
    auto filter = GObjectRef<GMimeFilter>::Adopt(GMIME_FILTER(g_object_new(keep_alive_filter_get_type(), nullptr)));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(stream.get()), filter.get());
    return stream;
}

} // namespace mime
