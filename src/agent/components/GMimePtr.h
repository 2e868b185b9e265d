#pragma once

#include <gmime/gmime.h>

#include <memory>

// The one place that owns GMime's objects; everything else in the project
// reaches GMime through these owners and the classes of this folder.
namespace parcelo {

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// A GObject (GMimeMessage, GMimePart, GMimeStream, ...) owned by one reference.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GMimeFormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};
using GMimeFormatOptionsPtr = std::unique_ptr<GMimeFormatOptions, GMimeFormatOptionsFree>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
// Text that GLib or GMime allocated.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Initialises GMime once for the process; every user calls it before its first GMime call.
void InitGMime();

}  // namespace parcelo
