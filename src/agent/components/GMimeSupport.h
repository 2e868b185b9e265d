#pragma once

// The one place that includes GMime: its C objects live in the owners below.
#include <gmime/gmime.h>

#include <memory>

namespace parcelo {

// Initialises GMime once per process; every user of GMime calls this first.
void EnsureGMimeInitialized();

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

// Owns one reference to a GObject (GMime streams, parsers, messages).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};

// Owns a string GMime handed over with g_malloc.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GMimeFormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

// Owns the options of one write of a message.
using GMimeFormatOptionsPtr = std::unique_ptr<GMimeFormatOptions, GMimeFormatOptionsFree>;

struct GMimeParserOptionsFree {
    void operator()(GMimeParserOptions* options) const { g_mime_parser_options_free(options); }
};

// Owns the options of one parse (its warning callback among them).
using GMimeParserOptionsPtr = std::unique_ptr<GMimeParserOptions, GMimeParserOptionsFree>;

}  // namespace parcelo
