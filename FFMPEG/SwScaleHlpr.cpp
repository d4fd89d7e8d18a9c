/*
 * Defines the libswscale binding from its library names, the compiled-in major version and its
 * version query.
 */
#include "SwScaleHlpr.h"

extern "C" {
#include <libswscale/swscale.h>
}

TLinkedLibrary SwScaleHlpr("libswscale.so.%d", "libswscale.so", LIBSWSCALE_VERSION_MAJOR, swscale_version);
