/*
 * Checks that InitInputOptions and InitOutputOptions return every field of their records to its
 * default, and how the fixed-size texts are read and written. Each reset test first moves all
 * fields away from their defaults, so a reset that skipped a field would fail a check. The last
 * test uses SetFixedText and FixedText together to cover an empty array, a short text, an overlong
 * text and a shorter text written over a longer one.
 */
#include <gtest/gtest.h>

#include "TaskOptions.h"

namespace {

// Every field is set first, so each check can fail. A reset gives -1 for the position and program
// number and empty text for the rest.
TEST(TaskOptions, InitInputOptionsRestoresEveryDefault) {
  TInputOptions Options;
  Options.FileName = "a.rm";
  Options.FileFormat = "rm";
  Options.StartPosition = 5;
  Options.ProgramNumber = 2;
  Options.ExtOptions = "r=25";
  InitInputOptions(Options);
  EXPECT_EQ(Options.FileName, "");
  EXPECT_EQ(Options.FileFormat, "");
  EXPECT_EQ(Options.StartPosition, -1);
  EXPECT_EQ(Options.ProgramNumber, -1);
  EXPECT_EQ(Options.ExtOptions, "");
}

// A record with every field away from its default.
TOutputOptions DirtyOutputOptions() {
  // The integer fields get 7 and the floating ones 7.0, values that differ from every default
  // checked later (-1, 0 or 1). This lets each check tell a reset field from an untouched one.
  TOutputOptions O;
  O.FileName = O.FileFormat = O.AudioCodec = O.AudioLanguageCode = O.AudioTag = "x";
  O.VideoCodec = O.FrameRate = O.FrameSize = O.FrameAspectRatio = O.VideoTag = "x";
  O.SubtitleLanguageCode = O.HookRangesText = O.ExtOptions = "x";
  O.PacketSize = O.MuxRate = O.AudioVolume = O.AudioChannels = O.AudioSampleRate = O.AudioBitrate = 7;
  O.AudioBitrateTolerance = O.AudioSync = O.CropTop = O.CropBottom = O.CropLeft = O.CropRight = 7;
  O.PaddingTop = O.PaddingBottom = O.PaddingLeft = O.PaddingRight = O.PaddingColor = O.GOPSize = 7;
  O.VideoBitrate = O.VideoMaxRate = O.VideoMinRate = O.VideoBitrateTolerance = O.VideoBufferSize = 7;
  O.VideoSync = O.RecordDuration = O.MetaYear = O.MetaTrack = O.TargetType = O.TargetNorm = 7;
  O.TargetFallbackNorm = 7;
  O.MuxDelay = O.MuxPreloadTime = 7.0f;
  O.Timestamp = 7.0;
  O.DisableAudio = O.DisableVideo = O.DisableSubtitle = O.CopyTimestamps = true;
  O.UseCustomHook = O.UseBeforeHook = true;
  // fill writes every character, the last one included, so no nul is left. Only a reset that
  // clears the whole array can then equal a value-initialized TFixedText.
  for (auto* Text : {&O.MetaTitle, &O.MetaAuthor, &O.MetaCopyright, &O.MetaComment, &O.MetaAlbum}) Text->fill('x');
  O.MetaGenre.fill('x');
  return O;
}

TEST(TaskOptions, InitOutputOptionsRestoresEveryDefault) {
  TOutputOptions O = DirtyOutputOptions();
  InitOutputOptions(O);
  for (const std::string* Text :
       {&O.FileName, &O.FileFormat, &O.AudioCodec, &O.AudioLanguageCode, &O.AudioTag, &O.VideoCodec, &O.FrameRate,
        &O.FrameSize, &O.FrameAspectRatio, &O.VideoTag, &O.SubtitleLanguageCode, &O.HookRangesText, &O.ExtOptions})
    EXPECT_EQ(*Text, "");
  // Each listed int32_t field comes back as -1. The five integers checked after this loop have
  // other defaults: 0, or 1 for TargetFallbackNorm.
  for (const int32_t* MinusOne : {&O.PacketSize,
                                  &O.MuxRate,
                                  &O.AudioVolume,
                                  &O.AudioChannels,
                                  &O.AudioSampleRate,
                                  &O.AudioBitrate,
                                  &O.AudioBitrateTolerance,
                                  &O.CropTop,
                                  &O.CropBottom,
                                  &O.CropLeft,
                                  &O.CropRight,
                                  &O.PaddingTop,
                                  &O.PaddingBottom,
                                  &O.PaddingLeft,
                                  &O.PaddingRight,
                                  &O.GOPSize,
                                  &O.VideoBitrate,
                                  &O.VideoMaxRate,
                                  &O.VideoMinRate,
                                  &O.VideoBitrateTolerance,
                                  &O.VideoBufferSize,
                                  &O.VideoSync,
                                  &O.RecordDuration,
                                  &O.MetaYear,
                                  &O.MetaTrack})
    EXPECT_EQ(*MinusOne, -1);
  EXPECT_EQ(O.AudioSync, 0);
  EXPECT_EQ(O.PaddingColor, 0);
  EXPECT_EQ(O.TargetType, 0);
  EXPECT_EQ(O.TargetNorm, 0);
  EXPECT_EQ(O.TargetFallbackNorm, 1);
  EXPECT_EQ(O.MuxDelay, -1.0f);
  EXPECT_EQ(O.MuxPreloadTime, -1.0f);
  EXPECT_EQ(O.Timestamp, -1.0);
  for (bool Switch :
       {O.DisableAudio, O.DisableVideo, O.DisableSubtitle, O.CopyTimestamps, O.UseCustomHook, O.UseBeforeHook})
    EXPECT_FALSE(Switch);
  // Comparing with a value-initialized array requires every character to be zero, not only the
  // first.
  for (const auto* Text : {&O.MetaTitle, &O.MetaAuthor, &O.MetaCopyright, &O.MetaComment, &O.MetaAlbum})
    EXPECT_EQ(*Text, TFixedText<512>{});
  EXPECT_EQ(O.MetaGenre, TFixedText<32>{});
}

TEST(TaskOptions, FixedTextsEndAtTheFirstNulOrTakeEveryCharacter) {
  TFixedText<32> Genre{};
  EXPECT_EQ(FixedText(Genre), "");
  SetFixedText(Genre, "Jazz");
  EXPECT_EQ(FixedText(Genre), "Jazz");
  // The 40 characters are cut to the array's 32, with no room left for a nul. FixedText then
  // returns all 32 instead of stopping at a terminator.
  SetFixedText(Genre, std::string(40, 'g'));
  EXPECT_EQ(FixedText(Genre), std::string(32, 'g'));
  SetFixedText(Genre, "Pop");  // shorter text clears the rest
  EXPECT_EQ(FixedText(Genre), "Pop");
  // Index 3 and index 31 both being zero after "Pop" overwrote 32 'g's shows the whole tail was
  // cleared, not just one terminator written.
  EXPECT_EQ(Genre[3], '\0');
  EXPECT_EQ(Genre[31], '\0');
}

}  // namespace
