#pragma once
// The levels of MPEG-4 Visual video (ISO/IEC 14496-2, Annex N) and of H.264 (ITU-T H.264, Annex A),
// and the lowest level whose limits a stream fits. FFmpeg's mpeg4 encoder writes into the stream's
// header what its context holds, and Simple Profile level 1 (176x144 at 64 kbit/s) when told
// nothing; libx264 picks a level as if the peak bit rate were twice the average; libxvid says Simple
// Profile level 3 whatever it is told. The engine declares the lowest level that the stream's size,
// frame rate and bit rate fit.

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

// One level of an MPEG-4 Visual profile: what the stream's header says, and the limits a stream of
// one video object keeps to.
struct TMpeg4Level {
  const char* Name;             // "Simple Profile level 4a"
  int32_t Profile;              // FF_PROFILE_MPEG4_SIMPLE or FF_PROFILE_MPEG4_ADVANCED_SIMPLE
  int32_t Level;                // the codec context's level: the low four bits of the header's indication
  int32_t MaxFrameMacroblocks;  // VCV buffer: macroblocks in one picture
  int32_t MaxMacroblockRate;    // VCV decoder rate: macroblocks a second
  int32_t MaxBitRate;           // kbit/s
  int32_t MaxBufferUnits;       // VBV buffer, in units of 16384 bits
};

// What the level of an MPEG-4 Visual stream depends on.
struct TMpeg4Stream {
  int32_t Width = 0;
  int32_t Height = 0;
  AVRational FrameRate{0, 1};  // pictures a second; 0/1 when not known
  int64_t BitRate = 0;         // bits a second at most (the average or peak asked for); 0 when not known
  int64_t BufferSize = 0;      // the VBV buffer asked for, in bits; 0 when none was
  bool AdvancedTools = false;  // B-pictures, quarter-pel motion, MPEG quantisation or interlace
};

// True when Stream keeps to the limits of Level. An unknown frame rate or bit rate is no limit.
bool FitsMpeg4Level(const TMpeg4Stream& Stream, const TMpeg4Level& Level);

// The lowest level of the profile Stream needs (Simple; Advanced Simple when it uses that profile's
// tools) whose limits it fits. When none does, the profile's highest level, and Fits is false.
const TMpeg4Level& LowestMpeg4Level(const TMpeg4Stream& Stream, bool& Fits);

// What an MPEG-4 Visual encoder context asks for. MpegQuantisation tells whether the encoder's own
// option "mpeg_quant" is on.
TMpeg4Stream Mpeg4StreamOf(const AVCodecContext* Context, bool MpegQuantisation);

// One level of H.264 (Table A-1).
struct TH264Level {
  const char* Name;             // "3.1"
  int32_t Level;                // level_idc: 31
  int32_t MaxMacroblockRate;    // MaxMBPS
  int32_t MaxFrameMacroblocks;  // MaxFS
  int32_t MaxDpbMacroblocks;    // MaxDpbMbs
  int32_t MaxBitRate;           // MaxBR, kbit/s of Baseline and Main (High may have 1.25 times)
  int32_t MaxBuffer;            // MaxCPB, kbit of Baseline and Main
};

// What the level of an H.264 stream depends on.
struct TH264Stream {
  int32_t Width = 0;
  int32_t Height = 0;
  AVRational FrameRate{0, 1};  // 0/1 when not known
  int64_t BitRate = 0;         // bits a second at most; 0 when not known (constant quality)
  int64_t BufferSize = 0;      // the CPB asked for, in bits; 0 when none was
  int32_t DpbFrames = 1;       // pictures the decoder keeps (references and reordering)
  bool High = false;           // High Profile named: 1.25 times the bit rate and buffer of Baseline and
                               // Main; a profile not named gets the stricter limits of those two
};

bool FitsH264Level(const TH264Stream& Stream, const TH264Level& Level);
// The lowest level whose limits Stream fits; the highest level with Fits false when none does.
const TH264Level& LowestH264Level(const TH264Stream& Stream, bool& Fits);

// What a libx264 context asks for. What it leaves to the encoder (references, B-pictures) counts
// as x264's own defaults: 3 references, 3 B-pictures in a pyramid, none in Baseline.
TH264Stream H264StreamOf(const AVCodecContext* Context);

// Sets the level of an encoder context, before the encoder is opened, to the lowest one its stream
// fits: FFmpeg's "mpeg4" and "libxvid" (with Simple or Advanced Simple Profile as their tools need)
// and "libx264" (in the profile the context names, else the encoder's own). The options are those the encoder
// will be opened with. A level somebody set is kept, and so is an MPEG-4 profile other than Simple
// or Advanced Simple. Returns what was declared ("Simple Profile level 3", "H.264 level 1.3"), or ""
// when the context was left as it was; Fits is false when the stream fits no level and the highest
// was declared.
std::string DeclareVideoLevel(AVCodecContext* Context, const AVCodec* Encoder, const AVDictionary* Options, bool& Fits);

// libxvid takes no profile or level from its context; its headers are rewritten instead.
// The MPEG-4 Visual profile_and_level_indication of a context's Simple or Advanced Simple profile
// and level (0x08 for Simple Profile level 0, 0xF5 for Advanced Simple level 5); -1 for another
// profile or no level.
int32_t Mpeg4ProfileAndLevel(const AVCodecContext* Context);
// Writes ProfileAndLevel into the visual object sequence header that Data begins with, as an
// encoder's extradata and its key frames without global headers do. False when Data begins with
// no such header, and then it is left as it was.
bool RewriteMpeg4ProfileAndLevel(uint8_t* Data, int Size, uint8_t ProfileAndLevel);
