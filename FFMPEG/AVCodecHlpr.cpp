/*
 * Defines the libavcodec binding, whose loading checks the installed version against the build's
 * major version.
 */
#include "AVCodecHlpr.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

// The binding is a global object, so it exists before any caller of LoadAVLibraries uses it.
TLinkedLibrary AVCodecHlpr("libavcodec.so.%d", "libavcodec.so", LIBAVCODEC_VERSION_MAJOR, avcodec_version);
