/*
 * Defines the libavutil binding, whose loading checks the installed version against the build's
 * major version.
 */
#include "AVUtilHlpr.h"

extern "C" {
#include <libavutil/avutil.h>
}

// The binding is a global object, so it exists before any caller of LoadAVLibraries uses it.
TLinkedLibrary AVUtilHlpr("libavutil.so.%d", "libavutil.so", LIBAVUTIL_VERSION_MAJOR, avutil_version);
