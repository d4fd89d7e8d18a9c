/* The contract between Vantaro and a frame-hook module. A module author includes this header and
 * nothing else of Vantaro.
 *
 * A module is a shared library (.so) named in the "vhook" option:
 *
 *     -vhook "/path/to/module.so|arg1|arg2 with spaces"
 *
 * The text is split at "|" when it holds one, otherwise at spaces; empty pieces are skipped and at
 * most 64 pieces are taken. The first piece is the module's file name, the others are its
 * arguments. A name without a folder means the file of that name in the current folder when there
 * is one, and is otherwise searched for as the system's loader searches libraries. Libraries the
 * module needs that lie in the module's own folder are loaded from there. Relative paths that
 * Configure and Process use (in their arguments, say) resolve against the program's current
 * folder, which the engine never changes.
 *
 * The module exports, with C linkage:
 *
 *   Process (required): called for every decoded video frame that the hooks see, on the thread
 *     that prepares and encodes the conversion's pictures. It may change the pixels of Picture in
 *     place (its planes are a private copy, never the decoder's own picture) but must not change
 *     the plane pointers or line sizes.
 *     PixelFormat is FFmpeg's pixel-format number (enum AVPixelFormat, e.g. 0 = planar YUV 4:2:0),
 *     Width and Height the picture's size, Pts the frame's time in microseconds.
 *
 *   Configure (optional; required when the option gives arguments): called once when the option
 *     is given, with Argc pieces in Argv (Argv[0] is the module's file name). It stores whatever it
 *     needs in *Context, which Process and Release receive. It returns 0 on success; anything
 *     else fails the option ("Failed to add video hook function: ..."), and Release is not called.
 *     The Argv strings stay valid until Release has returned.
 *
 *   Release (optional): called once when the conversion's engine lets the module go (after the
 *     run, or when its options are cleared), with the Context set by Configure. Free it here.
 *
 * A module named in several options, or by several conversions, is loaded once and stays loaded
 * until the program ends; each option gets its own Configure, Context and Release. Conversions
 * run side by side, so Process may run for two contexts at the same time on different threads:
 * keep state in the context, not in globals.
 */
#ifndef VANTARO_HOOK_H
#define VANTARO_HOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A picture: up to four planes, each with the byte distance between the starts of two rows. */
typedef struct VantaroPicture {
  uint8_t* data[4];
  int linesize[4];
} VantaroPicture;

typedef int (*VantaroConfigureFunc)(void** Context, int Argc, char* Argv[]);
typedef void (*VantaroProcessFunc)(void* Context, VantaroPicture* Picture, int PixelFormat, int Width, int Height,
                                   int64_t Pts);
typedef void (*VantaroReleaseFunc)(void* Context);

#ifndef VANTARO_HOOK_HOST
/* What a module defines. */
int Configure(void** Context, int Argc, char* Argv[]);
void Process(void* Context, VantaroPicture* Picture, int PixelFormat, int Width, int Height, int64_t Pts);
void Release(void* Context);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VANTARO_HOOK_H */
