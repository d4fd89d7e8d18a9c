// Lists of the audio-only formats. No video is written for them, so their video lists are emptied
// (ASF alone keeps video lists on screen).

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

// Clears only the four video lists; the aspect and channel lists are left for
// ChooseStereoOriginal, which FillAudioOnlyLists calls next.
void EmptyVideoLists(const TProfileLists& Lists) {
  Lists.ComboVideoCodec.Empty();
  Lists.ComboVideoSize.Empty();
  Lists.ComboVideoBitrate.Empty();
  Lists.ComboVideoFramerate.Empty();
}

// Fills the audio lists first, then empties the video ones, then resets the channel and aspect
// choices; Codec becomes the single audio codec item, and SampleRate is chosen from SampleRates.
void FillAudioOnlyLists(const TProfileLists& Lists, const std::string& Codec, const std::string& AudioBitrate,
                        const TItemList& SampleRates, const std::string& SampleRate) {
  FillSingle(Lists.ComboAudioCodec, Codec);
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, AudioBitrate);
  FillAndChoose(Lists.ComboSamplingRate, SampleRates, SampleRate);
  EmptyVideoLists(Lists);
  ChooseStereoOriginal(Lists);
}

}  // namespace

void FillAACLists(const TProfileLists& Lists) {
  FillAudioOnlyLists(Lists, "aac", "128 Kbps", StandardSampleRates, "48000 Hz");
}

void FillASFLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MSMPEG4");
  FillSingle(Lists.ComboAudioCodec, "mp3");
  // The video bitrate list is refilled with HighVideoBitrates after FillBitrateSizeFrameRate, and
  // every choice follows both fills, so each one is made in the lists as they end up.
  FillBitrateSizeFrameRate(Lists);
  Lists.ComboVideoBitrate.Fill(HighVideoBitrates);
  ChooseItem(Lists.ComboVideoSize, "Original Video Size");
  ChooseItem(Lists.ComboVideoFramerate, "Auto");
  ChooseItem(Lists.ComboVideoBitrate, "1200 Kbps");
  ChooseItem(Lists.ComboAudioBitrate, "128 Kbps");
  ChooseItem(Lists.ComboSamplingRate, "48000 Hz");
  ChooseStereoOriginal(Lists);
}

void FillAULists(const TProfileLists& Lists) {
  // Big-endian 16-bit PCM, where WAV below takes the little-endian pcm_s16le and defaults to 44100
  // Hz.
  FillAudioOnlyLists(Lists, "pcm_s16be", "128 Kbps", StandardSampleRates, "48000 Hz");
}

void FillM4ALists(const TProfileLists& Lists) {
  FillAudioOnlyLists(Lists, "mpeg4aac", "128 Kbps", StandardSampleRates, "48000 Hz");
}

void FillMpegAudioLists(const TProfileLists& Lists, const std::string& Kind) {
  // Only the exact text "mp3" gives mp3 at 192 Kbps; "mp2" or any other Kind gives mp2 at 224
  // Kbps.
  if (Kind == "mp3")
    FillAudioOnlyLists(Lists, "mp3", "192 Kbps", StandardSampleRates, "48000 Hz");
  else
    FillAudioOnlyLists(Lists, "mp2", "224 Kbps", StandardSampleRates, "48000 Hz");
}

void FillOGGLists(const TProfileLists& Lists) {
  FillAudioOnlyLists(Lists, "vorbis", "160 Kbps", StandardSampleRates, "48000 Hz");
}

void FillRALists(const TProfileLists& Lists) {
  // RA, WAV and WMA draw their sample rates from SpacedSampleRates instead of StandardSampleRates.
  FillAudioOnlyLists(Lists, "ac3", "128 Kbps", SpacedSampleRates, "48000 Hz");
}

void FillWAVLists(const TProfileLists& Lists) {
  FillAudioOnlyLists(Lists, "pcm_s16le", "128 Kbps", SpacedSampleRates, "44100 Hz");
}

void FillWMALists(const TProfileLists& Lists) {
  FillAudioOnlyLists(Lists, "wmav2", "128 Kbps", SpacedSampleRates, "48000 Hz");
}

// Opus takes 48 kHz, to which the encoder's other rates are fractions; 96 kbit/s is transparent
// for the stereo of old sources.
void FillOpusLists(const TProfileLists& Lists) {
  // The one-item list leaves 48000 Hz as the only choice.
  FillAudioOnlyLists(Lists, "opus", "96 Kbps", {"48000 Hz"}, "48000 Hz");
}
