#pragma once
// What a viewer sees and a listener hears in a file: a decoded picture as RGB and its colours by
// region, decoded sound as 16-bit samples and the level of a tone in it. The ffmpeg program does
// the decoding, so the engine under test never judges its own output.

#include <cstdint>
#include <string>
#include <vector>

struct TRgb {
  int R = 0, G = 0, B = 0;
};
// The largest difference of one component.
int ColourDistance(const TRgb& A, const TRgb& B);
std::string ColourText(const TRgb& Colour);  // "(r,g,b)"

// A picture as packed RGB, 8 bits a component, rows without padding.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;

  TRgb At(int X, int Y) const;
  // The mean colour of the rectangle [X0, X1) x [Y0, Y1), clipped to the picture.
  TRgb Mean(int X0, int Y0, int X1, int Y1) const;
};

// Picture as a binary PPM, which the ffmpeg program reads as an image.
std::string PpmBytes(const TPicture& Picture);

// The picture shown at Seconds into the first video stream of Path, at its coded size; an empty
// picture when the file cannot be decoded.
TPicture DecodePicture(const std::string& Path, double Seconds);

// The first audio stream of Path decoded to interleaved 16-bit samples, at its own rate and
// channel count.
struct TSound {
  int Rate = 0, Channels = 0;
  std::vector<int16_t> Samples;  // interleaved

  std::size_t Frames() const { return Channels > 0 ? Samples.size() / static_cast<std::size_t>(Channels) : 0; }
  int16_t Sample(std::size_t Frame, int Channel) const {
    return Samples[Frame * static_cast<std::size_t>(Channels) + static_cast<std::size_t>(Channel)];
  }
};
TSound DecodeSound(const std::string& Path);

// Levels in dB relative to full scale (a full-scale square wave is 0 dB); -200 for digital silence.
// Measured over the middle of the sound, away from where encoders ramp in and out.
double RmsLevelDb(const TSound& Sound, int Channel);
// The level of the tone at Frequency in Channel, as a full-scale sine would be 0 dB: a Hann-windowed
// single-frequency transform, so a tone at another frequency shows far below its own level.
double ToneLevelDb(const TSound& Sound, int Channel, double Frequency);
// The largest sample magnitude in Channel.
int PeakSample(const TSound& Sound, int Channel);

// When the picture turns bright (the mean luma of a decoded frame rises past the middle from below)
// and when a tone starts after at least half a second of silence, in seconds on the file's own
// clock as a player keeps it: the marker clip's flashes and beeps.
std::vector<double> FlashTimes(const std::string& Path);
std::vector<double> BeepTimes(const std::string& Path);
