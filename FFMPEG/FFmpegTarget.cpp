// Target presets: one step that makes an output a standard disc or tape stream.

#include <cmath>

#include "FFmpeg.h"
#include "OptionValues.h"

namespace {

enum TTargetNorm { tnPal, tnNtsc, tnFilm };

// The frame rates that name a norm, in thousandths of a frame per second.
bool NormOfRate(int64_t MilliFps, TTargetNorm& Norm) {
  if (MilliFps == 25000) {
    Norm = tnPal;
    return true;
  }
  if (MilliFps == 29970 || MilliFps == 23976) {
    Norm = tnNtsc;
    return true;
  }
  return false;
}

int64_t MilliFps(AVRational Rate) {
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(Rate.num) * 1000.0 / Rate.den));
}

const char* FrameRateOf(TTargetNorm Norm) {
  switch (Norm) {
    case tnPal:
      return "25";
    case tnNtsc:
      return "30000/1001";
    case tnFilm:
      return "24000/1001";
  }
  return "25";
}

}  // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& Type, const std::string& NormWord, const std::string& Fallback) {
  TTargetNorm Norm = tnPal;
  if (NormWord == "pal") {
    Norm = tnPal;
  } else if (NormWord == "ntsc") {
    Norm = tnNtsc;
  } else if (NormWord == "film") {
    Norm = tnFilm;
  } else {
    if (VideoFrameRate.den == 0) throw FFMpegException("frame_rate is invalid.");
    bool Found = NormOfRate(MilliFps(VideoFrameRate), Norm);
    // The rate given may be one the norms do not know; the inputs' own video rates may tell.
    for (int32_t F = 0; F < InputFileCount && !Found; ++F) {
      const AVFormatContext* Input = InputFiles[F].get();
      if (!Input) continue;
      for (unsigned S = 0; S < Input->nb_streams && !Found; ++S) {
        const AVStream* Stream = Input->streams[S];
        if (Stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        AVRational Rate = Stream->r_frame_rate;
        if (Rate.num <= 0 || Rate.den <= 0) Rate = Stream->avg_frame_rate;
        if (Rate.num > 0 && Rate.den > 0) Found = NormOfRate(MilliFps(Rate), Norm);
      }
    }
    if (!Found) Norm = Fallback == "film" ? tnFilm : Fallback == "ntsc" ? tnNtsc : tnPal;
    if (Verbose > 0 && LogHandler) Log(1, std::string("Assuming ") + (Norm == tnPal ? "PAL" : "NTSC") + " for target.");
  }

  const bool Pal = Norm == tnPal;  // where only two cases differ, film is NTSC
  const char* const Rate = FrameRateOf(Norm);
  const auto Generic = [this](const char* Name, const char* Value) { SetGenericOption(Name, Value); };
  const auto ChannelsAtLeastTwo = [this] {
    if (AudioChannelCount == 1) AudioChannelCount = 2;
  };
  const auto AspectUnlessSet = [this](const char* Aspect) {
    if (FrameAspect == 0) SetFrameAspect(Aspect);
  };

  if (Type == "vcd") {
    SetVideoCodec("mpeg1video");
    SetAudioCodec("mp2");
    SetOutputFormat("vcd");
    SetFrameSize(Pal ? "352x288" : "352x240");
    SetFrameRate(Rate);
    Generic("gop", Pal ? "15" : "18");
    Generic("b", "1150000");
    Generic("maxrate", "1150000");
    Generic("minrate", "1150000");
    Generic("bufsize", "327680");
    Generic("ab", "224000");
    AudioRate = 44100;
    AudioChannelCount = 2;
    Generic("packetsize", "2324");
    Generic("muxrate", "1411200");
    // Video CD streams start with a shorter mux preload than the engine's default.
    MuxPreload = 0.44f;
    AspectUnlessSet("4:3");
  } else if (Type == "svcd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("mp2");
    SetOutputFormat("svcd");
    SetFrameSize(Pal ? "480x576" : "480x480");
    SetFrameRate(Rate);
    Generic("gop", Pal ? "15" : "18");
    Generic("b", "2040000");
    Generic("maxrate", "2516000");
    Generic("minrate", "0");
    Generic("bufsize", "1835008");
    // The scan offset flag is now an option of the MPEG video encoders' own table.
    Generic("scan_offset", "1");
    Generic("ab", "224000");
    AudioRate = 44100;
    Generic("packetsize", "2324");
    ChannelsAtLeastTwo();
    AspectUnlessSet("4:3");
  } else if (Type == "dvd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("ac3");
    SetOutputFormat("dvd");
    SetFrameSize(Pal ? "720x576" : "720x480");
    SetFrameRate(Rate);
    Generic("gop", Pal ? "15" : "18");
    Generic("b", "6000000");
    Generic("maxrate", "9000000");
    Generic("minrate", "0");
    Generic("bufsize", "1835008");
    Generic("packetsize", "2048");
    Generic("muxrate", "10080000");
    Generic("ab", "448000");
    AudioRate = 48000;
    ChannelsAtLeastTwo();
    AspectUnlessSet("16:9");
  } else if (Type == "dv" || Type == "dv50") {
    SetOutputFormat("dv");
    SetFrameSize(Pal ? "720x576" : "720x480");
    SetFramePixFmt(Type == "dv50" ? "yuv422p" : Pal ? "yuv420p" : "yuv411p");
    SetFrameRate(Rate);
    AudioRate = 48000;
    AudioChannelCount = 2;
  } else {
    throw FFMpegException("Unknown target type");
  }
}

void TCustomFFmpeg::SetTarget(const std::string& Value) {
  const std::string Target = TrimControls(Value);
  // Case matters: "PAL-dvd" is a type word of its own, which no preset knows.
  for (const char* Norm : {"pal", "ntsc", "film"}) {
    const std::string Prefix = std::string(Norm) + "-";
    if (Target.compare(0, Prefix.size(), Prefix) == 0) {
      ApplyTarget(Target.substr(Prefix.size()), Norm, "ntsc");
      return;
    }
  }
  ApplyTarget(Target, "auto", "ntsc");
}
