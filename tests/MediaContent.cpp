/*
 * Decodes a written file through the ffmpeg program into raw RGB pictures and 16-bit samples and
 * measures them: colour distances and averages, RMS and single-tone levels, peaks, and the times
 * of flashes and beeps found by ffmpeg's signalstats and silencedetect filters. DecodePicture and
 * DecodeSound probe the file first, because the raw output carries no size, rate or channel count.
 */
#include "MediaContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

// Silence is floored at -200 dB rather than the minus infinity of log10(0).
double Decibels(double Amplitude) { return Amplitude > 0 ? 20 * std::log10(Amplitude) : -200; }

// The frames measured: the middle, leaving a tenth at either end.
std::pair<std::size_t, std::size_t> MiddleFrames(const TSound& Sound) {
  const std::size_t Frames = Sound.Frames();
  // For 1000 frames, frames 100 up to 900; under 10 frames the tenth is 0 and the whole sound is
  // used.
  return {Frames / 10, Frames - Frames / 10};
}

}  // namespace

int ColourDistance(const TRgb& A, const TRgb& B) {
  // The largest single channel difference: (10,20,30) against (12,25,29) gives 5.
  return std::max({std::abs(A.R - B.R), std::abs(A.G - B.G), std::abs(A.B - B.B)});
}

std::string ColourText(const TRgb& Colour) {
  return "(" + std::to_string(Colour.R) + "," + std::to_string(Colour.G) + "," + std::to_string(Colour.B) + ")";
}

TRgb TPicture::At(int X, int Y) const {
  // Row-major, 3 bytes per pixel; X and Y must lie inside the picture.
  const std::size_t Offset =
      (static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) * 3;
  return {Rgb[Offset], Rgb[Offset + 1], Rgb[Offset + 2]};
}

TRgb TPicture::Mean(int X0, int Y0, int X1, int Y1) const {
  // The rectangle is clamped to the picture; X1 and Y1 are exclusive.
  X0 = std::max(X0, 0), Y0 = std::max(Y0, 0), X1 = std::min(X1, Width), Y1 = std::min(Y1, Height);
  long R = 0, G = 0, B = 0, Count = 0;
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X) {
      const TRgb Pixel = At(X, Y);
      R += Pixel.R, G += Pixel.G, B += Pixel.B, ++Count;
    }
  // An empty rectangle gives (-1,-1,-1), which no real colour matches.
  if (Count == 0) return {-1, -1, -1};
  // Integer division, so each mean is rounded down.
  return {static_cast<int>(R / Count), static_cast<int>(G / Count), static_cast<int>(B / Count)};
}

std::string PpmBytes(const TPicture& Picture) {
  // A binary PPM header (P6, width, height, maximum 255) followed by the raw rgb24 bytes.
  return "P6\n" + std::to_string(Picture.Width) + " " + std::to_string(Picture.Height) + "\n255\n" +
         std::string(reinterpret_cast<const char*>(Picture.Rgb.data()), Picture.Rgb.size());
}

TPicture DecodePicture(const std::string& Path, double Seconds) {
  TPicture Picture;
  const TProbedFile File = ProbeWithFFprobe(Path);
  const TProbedStream* Video = File.First("video");
  // Without a video stream of known size, the picture is returned empty.
  if (!Video || Video->Width <= 0 || Video->Height <= 0) return Picture;
  char Position[32];
  std::snprintf(Position, sizeof Position, "%.3f", Seconds);
  // -ss after -i seeks by decoding up to the position, landing on the frame shown at that time.
  const TCommandResult Result = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuoted(Path) + " -ss " + Position +
                                           " -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  const std::size_t Size = static_cast<std::size_t>(Video->Width) * static_cast<std::size_t>(Video->Height) * 3;
  // Anything but exactly one frame's bytes (160x120 gives 57600) is treated as failure.
  if (Result.ExitStatus != 0 || Result.Output.size() != Size) return Picture;
  Picture.Width = Video->Width;
  Picture.Height = Video->Height;
  Picture.Rgb.assign(Result.Output.begin(), Result.Output.end());
  return Picture;
}

TSound DecodeSound(const std::string& Path) {
  TSound Sound;
  const TProbedFile File = ProbeWithFFprobe(Path);
  const TProbedStream* Audio = File.First("audio");
  if (!Audio || Audio->Channels <= 0 || Audio->SampleRate <= 0) return Sound;
  const TCommandResult Result = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuoted(Path) +
                                           " -map 0:a:0 -f s16le -acodec pcm_s16le - 2>/dev/null");
  if (Result.ExitStatus != 0) return Sound;
  Sound.Rate = Audio->SampleRate;
  Sound.Channels = Audio->Channels;
  // Two bytes per sample, channels interleaved; an odd trailing byte is dropped.
  Sound.Samples.resize(Result.Output.size() / 2);
  for (std::size_t I = 0; I < Sound.Samples.size(); ++I)
    Sound.Samples[I] = static_cast<int16_t>(static_cast<uint8_t>(Result.Output[2 * I]) |
                                            (static_cast<uint8_t>(Result.Output[2 * I + 1]) << 8));
  return Sound;
}

double RmsLevelDb(const TSound& Sound, int Channel) {
  const auto [First, Last] = MiddleFrames(Sound);
  // A sound with no middle frames reads as silence.
  if (Last <= First) return -200;
  double Sum = 0;
  for (std::size_t I = First; I < Last; ++I) {
    // Dividing by 32768 scales samples into [-1, 1).
    const double Value = Sound.Sample(I, Channel) / 32768.0;
    Sum += Value * Value;
  }
  return Decibels(std::sqrt(Sum / static_cast<double>(Last - First)));
}

double ToneLevelDb(const TSound& Sound, int Channel, double Frequency) {
  const auto [First, Last] = MiddleFrames(Sound);
  // At least two frames are needed because the window divides by Count - 1.
  if (Last <= First + 1) return -200;
  const std::size_t Count = Last - First;
  double Re = 0, Im = 0, WindowSum = 0;
  for (std::size_t I = 0; I < Count; ++I) {
    // A Hann window, which keeps energy from nearby frequencies out of the measured one when it
    // does not fall on a whole number of cycles.
    const double Window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(I) / static_cast<double>(Count - 1));
    // A single-frequency Fourier sum: the phase advances by Frequency over the sample rate per
    // frame.
    const double Phase = 2 * M_PI * Frequency * static_cast<double>(I) / Sound.Rate;
    const double Value = Sound.Sample(First + I, Channel) / 32768.0 * Window;
    Re += Value * std::cos(Phase);
    Im -= Value * std::sin(Phase);
    WindowSum += Window;
  }
  // A sine of amplitude A gives A / 2 times the window's sum; a full-scale sine (A = 1) is 0 dB.
  return Decibels(2 * std::hypot(Re, Im) / WindowSum);
}

int PeakSample(const TSound& Sound, int Channel) {
  int Peak = 0;
  for (std::size_t I = 0; I < Sound.Frames(); ++I)
    Peak = std::max(Peak, std::abs(static_cast<int>(Sound.Sample(I, Channel))));
  return Peak;
}

namespace {

// The values that the ffmpeg program's filters print as "Key: value" or "Key=value" on standard
// error, in the order printed.
std::vector<std::pair<std::string, double>> FilterReadings(const std::string& Path, const std::string& Stream,
                                                           const std::string& Filters) {
  const TCommandResult Result =
      RunCommand("ffmpeg -nostdin -nostats -v info -i " + ShellQuoted(Path) + " -map " + Stream + " -" +
                 (Stream == "0:v:0" ? "vf" : "af") + " " + ShellQuoted(Filters) + " -f null - 2>&1");
  std::vector<std::pair<std::string, double>> Readings;
  for (const std::string& Line : Split(Result.Output, '\n'))
    for (const char* Key : {"pts_time:", "lavfi.signalstats.YAVG=", "silence_end: "}) {
      const std::size_t At = Line.find(Key);
      // The number is parsed from just after the key; a line holding several keys gives one
      // reading each.
      if (At != std::string::npos) Readings.emplace_back(Key, std::atof(Line.c_str() + At + std::strlen(Key)));
    }
  return Readings;
}

}  // namespace

std::vector<double> FlashTimes(const std::string& Path) {
  std::vector<double> Times;
  // Last starts bright, so a bright first frame does not count; only a rise of the mean luma from
  // at most 128 to above it is a flash.
  double Time = 0, Last = 255;
  for (const auto& [Key, Value] :
       FilterReadings(Path, "0:v:0", "signalstats,metadata=print:key=lavfi.signalstats.YAVG")) {
    if (Key == "pts_time:") {
      Time = Value;
      continue;
    }
    // Each luma reading belongs to the pts_time read on the line before it.
    if (Value > 128 && Last <= 128) Times.push_back(Time);
    Last = Value;
  }
  return Times;
}

std::vector<double> BeepTimes(const std::string& Path) {
  std::vector<double> Times;
  // Every reading is taken whatever its key; silence_end marks where sound resumes after half a
  // second or more below -30 dB.
  for (const auto& Reading : FilterReadings(Path, "0:a:0", "silencedetect=noise=-30dB:duration=0.5"))
    Times.push_back(Reading.second);
  return Times;
}
