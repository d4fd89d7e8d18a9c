/*
 * Defines the libavformat binding, whose loading checks the installed version against the build's
 * major version.
 */
#include "AVFormatHlpr.h"

extern "C" {
#include <libavformat/avformat.h>
}

// The binding is a global object, so it exists before any caller of LoadAVLibraries uses it.
TLinkedLibrary AVFormatHlpr("libavformat.so.%d", "libavformat.so", LIBAVFORMAT_VERSION_MAJOR, avformat_version);
