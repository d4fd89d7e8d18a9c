#include "VideoLevels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// ISO/IEC 14496-2, Annex N: the limits for one video object, lowest level first. Simple Profile
// levels 0 and 1 have the same limits for one object (level 1 allows four), so level 0 is the one a
// QCIF stream gets; 0b is left out, as not every decoder knows it.
const TMpeg4Level SimpleLevels[] = {
    {"Simple Profile level 0", FF_PROFILE_MPEG4_SIMPLE, 8, 99, 1485, 64, 10},
    {"Simple Profile level 1", FF_PROFILE_MPEG4_SIMPLE, 1, 99, 1485, 64, 10},
    {"Simple Profile level 2", FF_PROFILE_MPEG4_SIMPLE, 2, 396, 5940, 128, 40},
    {"Simple Profile level 3", FF_PROFILE_MPEG4_SIMPLE, 3, 396, 11880, 384, 40},
    {"Simple Profile level 4a", FF_PROFILE_MPEG4_SIMPLE, 4, 1200, 36000, 4000, 80},
    {"Simple Profile level 5", FF_PROFILE_MPEG4_SIMPLE, 5, 1620, 40500, 8000, 112},
    {"Simple Profile level 6", FF_PROFILE_MPEG4_SIMPLE, 6, 3600, 108000, 12000, 248},
};
const TMpeg4Level AdvancedSimpleLevels[] = {
    {"Advanced Simple Profile level 0", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 0, 99, 2970, 128, 10},
    {"Advanced Simple Profile level 1", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 1, 99, 2970, 128, 10},
    {"Advanced Simple Profile level 2", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 2, 396, 5940, 384, 40},
    {"Advanced Simple Profile level 3", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 3, 396, 11880, 768, 40},
    {"Advanced Simple Profile level 4", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 4, 792, 23760, 3000, 80},
    {"Advanced Simple Profile level 5", FF_PROFILE_MPEG4_ADVANCED_SIMPLE, 5, 1620, 48600, 8000, 112},
};

// ITU-T H.264, Table A-1, without level 1b.
const TH264Level H264Levels[] = {
    {"1", 10, 1485, 99, 396, 64, 175},
    {"1.1", 11, 3000, 396, 900, 192, 500},
    {"1.2", 12, 6000, 396, 2376, 384, 1000},
    {"1.3", 13, 11880, 396, 2376, 768, 2000},
    {"2", 20, 11880, 396, 2376, 2000, 2000},
    {"2.1", 21, 19800, 792, 4752, 4000, 4000},
    {"2.2", 22, 20250, 1620, 8100, 4000, 4000},
    {"3", 30, 40500, 1620, 8100, 10000, 10000},
    {"3.1", 31, 108000, 3600, 18000, 14000, 14000},
    {"3.2", 32, 216000, 5120, 20480, 20000, 20000},
    {"4", 40, 245760, 8192, 32768, 20000, 25000},
    {"4.1", 41, 245760, 8192, 32768, 50000, 62500},
    {"4.2", 42, 522240, 8704, 34816, 50000, 62500},
    {"5", 50, 589824, 22080, 110400, 135000, 135000},
    {"5.1", 51, 983040, 36864, 184320, 240000, 240000},
    {"5.2", 52, 2073600, 36864, 184320, 240000, 240000},
};

int64_t Macroblocks(int32_t Pixels) { return (int64_t{std::max(Pixels, 0)} + 15) / 16; }

// Macroblocks a second above Limit, compared as fractions: FrameMacroblocks * num / den > Limit.
bool RateAbove(int64_t FrameMacroblocks, AVRational FrameRate, int64_t Limit) {
  return FrameRate.num > 0 && FrameRate.den > 0 && FrameMacroblocks * FrameRate.num > Limit * FrameRate.den;
}

AVRational FrameRateOf(const AVCodecContext* Context) {
  if (Context->framerate.num > 0 && Context->framerate.den > 0) return Context->framerate;
  if (Context->time_base.num > 0 && Context->time_base.den > 0)
    return AVRational{Context->time_base.den, Context->time_base.num};
  return AVRational{0, 1};
}

// The most bits a second the context asks for: its average or its peak; none with a fixed
// quantiser, which asks for no bit rate.
int64_t BitRateOf(const AVCodecContext* Context) {
  const int64_t Average = (Context->flags & AV_CODEC_FLAG_QSCALE) ? 0 : Context->bit_rate;
  return std::max<int64_t>({Average, Context->rc_max_rate, 0});
}

bool OptionOn(const AVDictionary* Options, const char* Name) {
  const AVDictionaryEntry* Entry = av_dict_get(Options, Name, nullptr, 0);
  return Entry && std::strtol(Entry->value, nullptr, 10) != 0;
}

std::string DeclareMpeg4(AVCodecContext* Context, const AVDictionary* Options, bool Xvid, bool& Fits) {
  TMpeg4Stream Stream = Mpeg4StreamOf(Context, OptionOn(Options, "mpeg_quant"));
  // Xvid's own tools: global motion compensation, and MPEG quantisation whenever it is given matrices.
  if (Xvid) Stream.AdvancedTools |= OptionOn(Options, "gmc") || Context->intra_matrix || Context->inter_matrix;
  // A profile somebody named is kept; the level is that profile's.
  if (Context->profile == FF_PROFILE_MPEG4_SIMPLE)
    Stream.AdvancedTools = false;
  else if (Context->profile == FF_PROFILE_MPEG4_ADVANCED_SIMPLE)
    Stream.AdvancedTools = true;
  else if (Context->profile != FF_PROFILE_UNKNOWN)
    return {};
  const TMpeg4Level& Level = LowestMpeg4Level(Stream, Fits);
  Context->profile = Level.Profile;
  Context->level = Level.Level;
  return Level.Name;
}

std::string DeclareH264(AVCodecContext* Context, bool& Fits) {
  const TH264Level& Level = LowestH264Level(H264StreamOf(Context), Fits);
  Context->level = Level.Level;
  return std::string("H.264 level ") + Level.Name;
}

}  // namespace

bool FitsMpeg4Level(const TMpeg4Stream& Stream, const TMpeg4Level& Level) {
  const int64_t FrameMacroblocks = Macroblocks(Stream.Width) * Macroblocks(Stream.Height);
  if (FrameMacroblocks > Level.MaxFrameMacroblocks) return false;
  if (RateAbove(FrameMacroblocks, Stream.FrameRate, Level.MaxMacroblockRate)) return false;
  if (Stream.BitRate > int64_t{Level.MaxBitRate} * 1000) return false;
  return Stream.BufferSize <= int64_t{Level.MaxBufferUnits} * 16384;
}

const TMpeg4Level& LowestMpeg4Level(const TMpeg4Stream& Stream, bool& Fits) {
  const TMpeg4Level* First = Stream.AdvancedTools ? std::begin(AdvancedSimpleLevels) : std::begin(SimpleLevels);
  const TMpeg4Level* Last = Stream.AdvancedTools ? std::end(AdvancedSimpleLevels) : std::end(SimpleLevels);
  const TMpeg4Level* Found =
      std::find_if(First, Last, [&](const TMpeg4Level& Level) { return FitsMpeg4Level(Stream, Level); });
  Fits = Found != Last;
  return Fits ? *Found : *(Last - 1);
}

TMpeg4Stream Mpeg4StreamOf(const AVCodecContext* Context, bool MpegQuantisation) {
  TMpeg4Stream Stream;
  Stream.Width = Context->width;
  Stream.Height = Context->height;
  Stream.FrameRate = FrameRateOf(Context);
  Stream.BitRate = BitRateOf(Context);
  Stream.BufferSize = std::max(Context->rc_buffer_size, 0);
  // The tools of Advanced Simple Profile that FFmpeg's encoder has (it has no global motion
  // compensation). With B-pictures or quarter-pel it writes an Advanced Simple object itself.
  Stream.AdvancedTools = Context->max_b_frames > 0 || (Context->flags & AV_CODEC_FLAG_QPEL) ||
                         (Context->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) ||
                         MpegQuantisation;
  return Stream;
}

bool FitsH264Level(const TH264Stream& Stream, const TH264Level& Level) {
  const int64_t Wide = Macroblocks(Stream.Width), High = Macroblocks(Stream.Height);
  const int64_t FrameMacroblocks = Wide * High;
  if (FrameMacroblocks > Level.MaxFrameMacroblocks) return false;
  // Neither side may be longer than the square root of 8 MaxFS macroblocks (A.3.1).
  if (Wide * Wide > int64_t{Level.MaxFrameMacroblocks} * 8 || High * High > int64_t{Level.MaxFrameMacroblocks} * 8)
    return false;
  if (RateAbove(FrameMacroblocks, Stream.FrameRate, Level.MaxMacroblockRate)) return false;
  if (FrameMacroblocks * std::max(Stream.DpbFrames, 1) > Level.MaxDpbMacroblocks) return false;
  // cpbBrVclFactor: 1000 bits for Baseline and Main, 1250 for High.
  const int64_t Factor = Stream.High ? 1250 : 1000;
  if (Stream.BitRate > Level.MaxBitRate * Factor) return false;
  return Stream.BufferSize <= Level.MaxBuffer * Factor;
}

const TH264Level& LowestH264Level(const TH264Stream& Stream, bool& Fits) {
  const TH264Level* Found = std::find_if(std::begin(H264Levels), std::end(H264Levels),
                                         [&](const TH264Level& Level) { return FitsH264Level(Stream, Level); });
  Fits = Found != std::end(H264Levels);
  return Fits ? *Found : *(std::end(H264Levels) - 1);
}

TH264Stream H264StreamOf(const AVCodecContext* Context) {
  TH264Stream Stream;
  Stream.Width = Context->width;
  Stream.Height = Context->height;
  Stream.FrameRate = FrameRateOf(Context);
  Stream.BitRate = BitRateOf(Context);
  Stream.BufferSize = std::max(Context->rc_buffer_size, 0);
  Stream.High = Context->profile == FF_PROFILE_H264_HIGH;
  // The pictures x264 keeps (its sps.c): the references, and with B-pictures in a pyramid (its
  // default from two on) at least four; Baseline has no B-pictures.
  const bool Baseline = (Context->profile & ~FF_PROFILE_H264_CONSTRAINED) == FF_PROFILE_H264_BASELINE;
  const int32_t References = Context->refs > 0 ? Context->refs : 3;
  const int32_t BFrames = Baseline ? 0 : Context->max_b_frames >= 0 ? Context->max_b_frames : 3;
  const bool Pyramid = BFrames >= 2;
  const int32_t Reordered = Pyramid ? 2 : BFrames > 0 ? 1 : 0;
  Stream.DpbFrames = std::min(std::max({References, 1 + Reordered, Pyramid ? 4 : 1}), 16);
  return Stream;
}

std::string DeclareVideoLevel(AVCodecContext* Context, const AVCodec* Encoder, const AVDictionary* Options,
                              bool& Fits) {
  Fits = true;
  if (!Encoder || Context->level != FF_LEVEL_UNKNOWN) return {};
  if (std::strcmp(Encoder->name, "mpeg4") == 0) return DeclareMpeg4(Context, Options, false, Fits);
  // libxvid takes no profile or level from its context: see Mpeg4ProfileAndLevel.
  if (std::strcmp(Encoder->name, "libxvid") == 0) return DeclareMpeg4(Context, Options, true, Fits);
  // libx264's own "level" option names one as well.
  if (std::strcmp(Encoder->name, "libx264") == 0 && !av_dict_get(Options, "level", nullptr, 0))
    return DeclareH264(Context, Fits);
  return {};
}

int32_t Mpeg4ProfileAndLevel(const AVCodecContext* Context) {
  if (Context->level < 0 || Context->level > 15) return -1;
  if (Context->profile == FF_PROFILE_MPEG4_SIMPLE) return Context->level;
  if (Context->profile == FF_PROFILE_MPEG4_ADVANCED_SIMPLE) return 0xF0 | Context->level;
  return -1;
}

bool RewriteMpeg4ProfileAndLevel(uint8_t* Data, int Size, uint8_t ProfileAndLevel) {
  // The visual object sequence header leads what the encoder writes: start code 00 00 01 B0, then
  // profile_and_level_indication, byte-aligned.
  if (!Data || Size < 5 || Data[0] != 0 || Data[1] != 0 || Data[2] != 1 || Data[3] != 0xB0) return false;
  Data[4] = ProfileAndLevel;
  return true;
}
