/*
 * Tests SetOption and the engine's direct setters. Each option name goes to a handler that parses
 * the value into an engine field or into the codec, format and scaler default tables. OptionError
 * gives the message of a refused value, and it is empty when the value is accepted. Most case
 * tables call ResetEngine between cases so that values do not leak. SetDecimalSeparator checks
 * parsing that depends on the locale, and CollectLog with Logged captures and matches log lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "EngineFixture.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

namespace {

using FFmpegOptions = EngineTest;

// Builds "1,2,…,Count": for example Numbers(3) is "1,2,3", and Numbers(0) is empty.
std::string Numbers(int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += (I ? "," : "") + std::to_string(I + 1);
  return Text;
}

// Each case sets its Before options and then expects the checked option to be refused with exactly
// its message.
TEST_F(FFmpegOptions, RejectedValuesRaiseTheirMessages) {
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Before;  // options given first
    std::string Name, Value, Message;
  };
  const std::string Vertical =
      "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale second.";
  const std::string Horizontal =
      "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
      "second.";
  // Some cases are boundaries. croptop 240 on a height of 240 leaves no rows, and croptop 100 then
  // cropbottom 140 also adds up to 240. qscale accepts (0, 255]. itsscale stream indexes run
  // 0..19. Numbers(63) stops at zero-based coefficient 62 of 64. 99999999999 does not fit an int.
  const TCase Cases[] = {
      {{}, "s", "641x480", "Frame size must be a multiple of 2"},
      {{}, "s", "640x481", "Frame size must be a multiple of 2"},
      {{}, "s", "abc", "Incorrect frame size"},
      {{}, "r", "abc", "Incorrect frame rate"},
      {{}, "r", "-25", "Incorrect frame rate"},
      {{}, "aspect", "4:0", "Incorrect aspect ratio value."},
      {{}, "aspect", "0", "Incorrect aspect ratio value."},
      {{}, "aspect", "wide", "Incorrect aspect ratio value."},
      {{}, "aspect", "-1.5", "Incorrect aspect ratio value."},
      {{}, "croptop", "3", "Top crop size must be a multiple of 2"},
      {{}, "cropbottom", "5", "Bottom crop size must be a multiple of 2"},
      {{}, "cropleft", "1", "Left crop size must be a multiple of 2"},
      {{}, "cropright", "7", "Right crop size must be a multiple of 2"},
      {{{"s", "320x240"}}, "croptop", "240", Vertical},
      {{{"s", "320x240"}, {"croptop", "100"}}, "cropbottom", "140", Vertical},
      {{{"s", "320x240"}}, "cropleft", "320", Horizontal},
      {{{"s", "320x240"}}, "cropright", "400", Horizontal},
      {{}, "padtop", "3", "Top pad size must be a multiple of 2"},
      {{}, "padbottom", "1", "Bottom pad size must be a multiple of 2"},
      {{}, "padleft", "5", "Left pad size must be a multiple of 2"},
      {{}, "padright", "9", "Right pad size must be a multiple of 2"},
      {{}, "qscale", "0", "qscale must be > 0.0 and <= 255"},
      {{}, "qscale", "255.5", "qscale must be > 0.0 and <= 255"},
      {{}, "qscale", "-1", "qscale must be > 0.0 and <= 255"},
      {{}, "qscale", "fine", "'fine' is not a valid floating point value"},
      {{}, "pass", "3", "pass number can be only 1 or 2"},
      {{}, "pass", "0", "pass number can be only 1 or 2"},
      {{}, "atag", "mp4", "audio tag parameter must be 4 chars"},
      {{}, "vtag", "XVIDX", "video tag parameter must be 4 chars"},
      {{}, "itsscale", "20:2", "stream index over MAX_STREAMS(20)"},
      {{}, "itsscale", "-1:2", "stream index over MAX_STREAMS(20)"},
      {{}, "intra_matrix", Numbers(63), "Syntax error in matrix \"" + Numbers(63) + "\" at coeff 62"},
      {{}, "inter_matrix", "8 16", "Syntax error in matrix \"8 16\" at coeff 0"},
      {{}, "threads", "2", "TODO: option - threads"},
      {{}, "absf", "aac_adtstoasc", "TODO: option - absf"},
      {{}, "vbsf", "x", "TODO: option - vbsf"},
      {{}, "sbsf", "x", "TODO: option - sbsf"},
      {{}, "t", "soon", "Invalid duration value for t: soon"},
      {{}, "ss", "1:xx", "Invalid duration value for ss: 1:xx"},
      {{}, "itsoffset", "later", "Invalid duration value for itsoffset: later"},
      {{}, "timestamp", "yesterday", "Invalid date value for timestamp: yesterday"},
      {{}, "f", "nosuchformat", "Unknown input or output format: nosuchformat"},
      {{}, "vframes", "many", "'many' is not a valid integer value"},
      {{}, "aframes", "1.5", "'1.5' is not a valid integer value"},
      {{}, "dframes", "99999999999", "'99999999999' is not a valid integer value"},
      {{}, "fs", "big", "'big' is not a valid integer value"},
      {{}, "newvideo", "", "At least one output file must be specified"},
      {{}, "newaudio", "", "At least one output file must be specified"},
      {{}, "newsubtitle", "", "At least one output file must be specified"},
  };
  for (const TCase& Case : Cases) {
    // ResetEngine each case so a crop or size left by the case before does not change the message.
    Engine.ResetEngine();
    for (const auto& [Name, Value] : Case.Before) Engine.SetOption(Name, Value);
    EXPECT_EQ(OptionError(Case.Name, Case.Value), Case.Message) << Case.Name << " " << Case.Value;
  }
}

// The direct format setters throw FFMpegException with a message that says whether the input or
// the output format was unknown.
TEST_F(FFmpegOptions, DirectFormatHandlersNameTheDirection) {
  // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the exception type.
  EXPECT_THROW(
      {
        try {
          Engine.SetInputFormat("nosuch");
        } catch (const FFMpegException& Error) {
          EXPECT_STREQ(Error.what(), "Unknown input format: nosuch");
          throw;
        }
      },
      FFMpegException);
  try {
    Engine.SetOutputFormat("nosuch");
    // This line is reached only if SetOutputFormat did not throw.
    ADD_FAILURE();
  } catch (const FFMpegException& Error) {
    EXPECT_STREQ(Error.what(), "Unknown output format: nosuch");
  }
  // An empty name clears the forced format without throwing.
  Engine.SetInputFormat("");
  Engine.SetOutputFormat("");
  EXPECT_EQ(Engine.ForcedInputFormat, nullptr);
  EXPECT_EQ(Engine.ForcedOutputFormat, nullptr);
}

// "f" looks up a demuxer and a muxer separately and sets whichever exists.
TEST_F(FFmpegOptions, FormatOptionSetsWhatEachDirectionFinds) {
  Engine.SetOption("f", "rm");
  ASSERT_NE(Engine.ForcedInputFormat, nullptr);
  ASSERT_NE(Engine.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Engine.ForcedInputFormat->name, "rm");
  EXPECT_STREQ(Engine.ForcedOutputFormat->name, "rm");

  Engine.SetOption("f", "null");  // a muxer only
  EXPECT_EQ(Engine.ForcedInputFormat, nullptr);
  ASSERT_NE(Engine.ForcedOutputFormat, nullptr);
  EXPECT_STREQ(Engine.ForcedOutputFormat->name, "null");

  CollectLog();
  // pgmyuv sets PgmyuvHack, forces image2 as the input format, and logs a deprecation line.
  Engine.SetOption("f", "pgmyuv");
  EXPECT_EQ(Engine.PgmyuvHack, 1);
  ASSERT_NE(Engine.ForcedInputFormat, nullptr);
  EXPECT_STREQ(Engine.ForcedInputFormat->name, "image2");
  EXPECT_TRUE(Logged(1, "pgmyuv format is deprecated, use image2"));
}

TEST_F(FFmpegOptions, FrameHandlersSetTheFrame) {
  Engine.SetOption("s", "640x480");
  EXPECT_EQ(Engine.FrameWidth, 640);
  EXPECT_EQ(Engine.FrameHeight, 480);
  // The abbreviation cif is read as 352x288.
  Engine.SetOption("s", "cif");
  EXPECT_EQ(Engine.FrameWidth, 352);
  EXPECT_EQ(Engine.FrameHeight, 288);
  // The size parsed before the even-size check stays.
  EXPECT_FALSE(OptionError("s", "641x480").empty());
  EXPECT_EQ(Engine.FrameWidth, 641);

  Engine.SetOption("r", "30000/1001");
  EXPECT_EQ(Engine.VideoFrameRate.num, 30000);
  EXPECT_EQ(Engine.VideoFrameRate.den, 1001);
  // The rate abbreviation pal is read as 25 fps.
  Engine.SetOption("r", "pal");
  EXPECT_EQ(av_q2d(Engine.VideoFrameRate), 25);

  Engine.SetOption("aspect", "16:9");
  // 16:9 becomes 16/9 = 1.7777778f.
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 1.7777778f);
  Engine.SetOption("aspect", "1.5");
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 1.5f);
  // With a comma as the decimal separator, "2,35" is accepted and "1.5" refused, so aspect follows
  // the user's separator; itsscale, tested further down, does not.
  SetDecimalSeparator(',');
  Engine.SetOption("aspect", "2,35");
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 2.35f);
  EXPECT_EQ(OptionError("aspect", "1.5"), "Incorrect aspect ratio value.");

  Engine.SetOption("pix_fmt", "yuv420p");
  EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV420P);
  // An unknown pixel format name gives AV_PIX_FMT_NONE instead of an error.
  Engine.SetOption("pix_fmt", "nosuch");
  EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_NONE);

  // Empty values change nothing.
  Engine.SetOption("s", "");
  Engine.SetOption("r", "");
  Engine.SetOption("aspect", "");
  EXPECT_EQ(Engine.FrameWidth, 641);
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 2.35f);
}

// Crop bands shrink the frame size at once, while pads are only stored.
TEST_F(FFmpegOptions, CropShrinksTheFrameAndPadKeepsIt) {
  Engine.SetOption("s", "320x240");
  Engine.SetOption("croptop", "10");
  EXPECT_EQ(Engine.FrameTopBand, 10);
  // 240 − 10 = 230. Adding cropbottom 20 then gives 210, and the width becomes 320 − 8 − 2 = 310.
  EXPECT_EQ(Engine.FrameHeight, 230);
  Engine.SetOption("cropbottom", "20");
  Engine.SetOption("cropleft", "8");
  Engine.SetOption("cropright", "2");
  EXPECT_EQ(Engine.FrameBottomBand, 20);
  EXPECT_EQ(Engine.FrameHeight, 210);
  EXPECT_EQ(Engine.FrameLeftBand, 8);
  EXPECT_EQ(Engine.FrameRightBand, 2);
  EXPECT_EQ(Engine.FrameWidth, 310);
  // A negative crop is ignored and the band stays 10.
  Engine.SetOption("croptop", "-2");
  EXPECT_EQ(Engine.FrameTopBand, 10);

  Engine.SetOption("padtop", "16");
  Engine.SetOption("padbottom", "0");
  Engine.SetOption("padleft", "-4");
  Engine.SetOption("padright", "2");
  EXPECT_EQ(Engine.FramePadTop, 16);
  EXPECT_EQ(Engine.FramePadBottom, 0);
  // The negative padleft leaves 0.
  EXPECT_EQ(Engine.FramePadLeft, 0);
  EXPECT_EQ(Engine.FramePadRight, 2);
  // Pads leave the frame width at the cropped 310.
  EXPECT_EQ(Engine.FrameWidth, 310);
}

TEST_F(FFmpegOptions, PadColourIsConvertedToYuv) {
  struct TCase {
    const char* Rgb;
    int32_t Y, U, V;
  };
  const TCase Cases[] = {
      {"0", 0, 128, 128},           // black
      {"16777215", 255, 128, 128},  // white
      {"255", 76, 85, 255},         // red, in the low byte
      {"0xFF0000", 29, 255, 107},   // blue
  };
  // There is no reset between cases: each padcolor replaces all three components.
  for (const TCase& Case : Cases) {
    Engine.SetOption("padcolor", Case.Rgb);
    EXPECT_EQ(Engine.PadColor[0], Case.Y) << Case.Rgb;
    EXPECT_EQ(Engine.PadColor[1], Case.U) << Case.Rgb;
    EXPECT_EQ(Engine.PadColor[2], Case.V) << Case.Rgb;
  }
}

// Codec names, copy flags and four-character tags are stored for the next stream.
TEST_F(FFmpegOptions, CodecNamesTagsAndCopy) {
  Engine.SetOption("acodec", "copy");
  // "copy" sets the flag and leaves the name empty. A later name keeps the flag at 1, and an empty
  // name keeps the last name.
  EXPECT_EQ(Engine.AudioStreamCopy, 1);
  EXPECT_EQ(Engine.AudioCodecName, "");
  Engine.SetOption("acodec", "mp2");
  EXPECT_EQ(Engine.AudioStreamCopy, 1);
  EXPECT_EQ(Engine.AudioCodecName, "mp2");
  Engine.SetOption("acodec", "");
  EXPECT_EQ(Engine.AudioCodecName, "mp2");
  Engine.SetOption("vcodec", "mpeg4");
  Engine.SetOption("scodec", "copy");
  EXPECT_EQ(Engine.VideoCodecName, "mpeg4");
  EXPECT_EQ(Engine.SubtitleStreamCopy, 1);

  Engine.SetOption("atag", "XVID");
  // The tag is packed with its first character in the low byte.
  EXPECT_EQ(Engine.AudioCodecTag, uint32_t('X') | uint32_t('V') << 8 | uint32_t('I') << 16 | uint32_t('D') << 24);
  Engine.SetOption("vtag", "DX50");
  EXPECT_EQ(Engine.VideoCodecTag & 0xFF, uint32_t('D'));
}

TEST_F(FFmpegOptions, MapsAppendUpToTheirTables) {
  Engine.SetOption("map", "0.1");
  Engine.SetOption("map", "0.1:1.0");
  Engine.SetOption("map", "0x1:2");
  ASSERT_EQ(Engine.StreamMapCount, 3);
  // "0.1" gives file 0, stream 1, with sync equal to itself. "0.1:1.0" adds sync 1.0. "0x1:2"
  // reads the file as hexadecimal 1 and ':' as a separator, giving 1.2 with sync 1.2.
  const int Expected[3][4] = {{0, 1, 0, 1}, {0, 1, 1, 0}, {1, 2, 1, 2}};
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Engine.StreamMaps[I].FileIndex, Expected[I][0]);
    EXPECT_EQ(Engine.StreamMaps[I].StreamIndex, Expected[I][1]);
    EXPECT_EQ(Engine.StreamMaps[I].SyncFileIndex, Expected[I][2]);
    EXPECT_EQ(Engine.StreamMaps[I].SyncStreamIndex, Expected[I][3]);
  }
  while (Engine.StreamMapCount < MAX_STREAM_MAPS) Engine.SetOption("map", "0:0");
  EXPECT_EQ(OptionError("map", "0:0"), "Too many stream maps (at most 20)");
  EXPECT_EQ(Engine.StreamMapCount, MAX_STREAM_MAPS);

  // map_meta_data reads output file first, then input file.
  Engine.SetOption("map_meta_data", "1:0");
  EXPECT_EQ(Engine.MetaDataMaps[0].OutFile, 1);
  EXPECT_EQ(Engine.MetaDataMaps[0].InFile, 0);
  while (Engine.MetaDataMapCount < MAX_META_DATA_MAPS) Engine.SetOption("map_meta_data", "0:0");
  EXPECT_EQ(OptionError("map_meta_data", "0:0"), "Too many metadata maps (at most 20)");
  EXPECT_EQ(Engine.MetaDataMapCount, MAX_META_DATA_MAPS);
}

TEST_F(FFmpegOptions, TimestampScaleGoesToTheNextInput) {
  SetDecimalSeparator(',');  // the scale is read the C way whatever the user's separator
  // The value is stream index then scale. It is stored under the next input's slot, 0 here, which
  // is why it works before any file opens.
  Engine.SetOption("itsscale", "1:0.5");
  EXPECT_DOUBLE_EQ(Engine.InputTsScales[0][1], 0.5);
  // 19 is the largest stream index accepted.
  Engine.SetOption("itsscale", "19:2");
  EXPECT_DOUBLE_EQ(Engine.InputTsScales[0][19], 2);
}

TEST_F(FFmpegOptions, MatricesReadSixtyFourCoefficients) {
  std::string Text = " 8, 16 ,x";  // blanks are skipped; no digits read as 0
  for (int I = 3; I < 64; ++I) Text += "," + std::to_string(I);
  Text += ",70000";  // ignored: the table ends after coefficient 63
  Engine.SetOption("intra_matrix", Text);
  ASSERT_NE(Engine.IntraMatrix, nullptr);
  // The parsed 8 and 16 come first, then the "x" read as 0, then 3..63.
  EXPECT_EQ(Engine.IntraMatrix[0], 8);
  EXPECT_EQ(Engine.IntraMatrix[1], 16);
  EXPECT_EQ(Engine.IntraMatrix[2], 0);
  EXPECT_EQ(Engine.IntraMatrix[63], 63);
  // Numbers(64) replaces the table with 1..64.
  Engine.SetOption("intra_matrix", Numbers(64));
  EXPECT_EQ(Engine.IntraMatrix[0], 1);
  // A failing matrix leaves the last good one.
  EXPECT_FALSE(OptionError("intra_matrix", "1,2").empty());
  EXPECT_EQ(Engine.IntraMatrix[63], 64);
  // Setting the intra matrix leaves the inter matrix unset.
  EXPECT_EQ(Engine.InterMatrix, nullptr);
}

TEST_F(FFmpegOptions, TimesAndDates) {
  Engine.SetOption("t", "01:00:00");
  // RecordingTime is in microseconds and TotalOutputDuration in milliseconds: 3600 s gives
  // 3600000000 and 3600000.
  EXPECT_EQ(Engine.RecordingTime, 3600000000);
  EXPECT_EQ(Engine.TotalOutputDuration, 3600000);
  Engine.SetOption("t", "0");  // not a recording time: nothing changes
  EXPECT_EQ(Engine.RecordingTime, 3600000000);
  Engine.SetOption("ss", "5");
  // ss 5 is stored as 5000000 microseconds.
  EXPECT_EQ(Engine.StartTime, 5000000);
  Engine.SetOption("itsoffset", "-1.5");
  // A negative itsoffset is accepted.
  EXPECT_EQ(Engine.InputTsOffset, -1500000);
  Engine.SetOption("timestamp", "1970-01-01T00:00:02.5Z");
  EXPECT_EQ(Engine.RecTimestamp, 2);  // halves to even
  Engine.SetOption("timestamp", "1970-01-01T00:00:03.5Z");
  // 3.5 s rounds to 4, just as 2.5 rounds to 2, the even neighbour.
  EXPECT_EQ(Engine.RecTimestamp, 4);
  Engine.SetOption("timestamp", "2008-06-01T12:00:00Z");
  EXPECT_EQ(Engine.RecTimestamp, 1212321600);
}

TEST_F(FFmpegOptions, SwitchesAndNumbers) {
  struct TCase {
    const char* Name;
    const char* Value;
    std::function<int64_t(const TCustomFFmpeg&)> Field;
    int64_t Expected;
  };
  // Some cases show parsing rules. hex sets 1 whatever its value. "$10" reads as hexadecimal 16,
  // and " 5" skips the blank. fs takes a value beyond 32 bits. ar 0 and ac −1 leave 44100 and 2.
  const TCase Cases[] = {
      {"dump", "", [](const TCustomFFmpeg& E) { return E.DoPktDump; }, 1},
      {"hex", "x", [](const TCustomFFmpeg& E) { return E.DoHexDump; }, 1},
      {"re", "", [](const TCustomFFmpeg& E) { return E.RateEmu; }, 1},
      {"loop_output", "3", [](const TCustomFFmpeg& E) { return E.LoopOutput; }, 3},
      {"vsync", "2", [](const TCustomFFmpeg& E) { return E.VideoSyncMethod; }, 2},
      {"async", "1000", [](const TCustomFFmpeg& E) { return E.AudioSyncMethod; }, 1000},
      {"vglobal", "2", [](const TCustomFFmpeg& E) { return E.VideoGlobalHeader; }, 2},
      {"copyts", "", [](const TCustomFFmpeg& E) { return E.CopyTs; }, 1},
      {"shortest", "", [](const TCustomFFmpeg& E) { return E.Shortest; }, 1},
      {"programid", "7", [](const TCustomFFmpeg& E) { return E.ProgramId; }, 7},
      {"vframes", "100", [](const TCustomFFmpeg& E) { return E.MaxFrames[AVMEDIA_TYPE_VIDEO]; }, 100},
      {"aframes", "$10", [](const TCustomFFmpeg& E) { return E.MaxFrames[AVMEDIA_TYPE_AUDIO]; }, 16},
      {"dframes", " 5", [](const TCustomFFmpeg& E) { return E.MaxFrames[AVMEDIA_TYPE_DATA]; }, 5},
      {"fs", "5000000000", [](const TCustomFFmpeg& E) { return static_cast<int64_t>(E.LimitFileSize); }, 5000000000},
      {"intra", "", [](const TCustomFFmpeg& E) { return E.IntraOnly; }, 1},
      {"vn", "", [](const TCustomFFmpeg& E) { return E.VideoDisable; }, 1},
      {"vdt", "48", [](const TCustomFFmpeg& E) { return E.VideoDiscard; }, 48},
      {"sameq", "", [](const TCustomFFmpeg& E) { return E.SameQuality; }, 1},
      {"pass", "2", [](const TCustomFFmpeg& E) { return E.DoPass; }, 2},
      {"deinterlace", "", [](const TCustomFFmpeg& E) { return E.DoDeinterlace; }, 1},
      {"psnr", "", [](const TCustomFFmpeg& E) { return E.DoPsnr; }, 1},
      {"top", "0", [](const TCustomFFmpeg& E) { return E.TopFieldFirst; }, 0},
      {"dc", "10", [](const TCustomFFmpeg& E) { return E.IntraDcPrecision; }, 10},
      {"qphist", "", [](const TCustomFFmpeg& E) { return E.QpHist; }, 1},
      {"ar", "22050", [](const TCustomFFmpeg& E) { return E.AudioRate; }, 22050},
      {"ar", "0", [](const TCustomFFmpeg& E) { return E.AudioRate; }, 44100},
      {"ac", "1", [](const TCustomFFmpeg& E) { return E.AudioChannelCount; }, 1},
      {"ac", "-1", [](const TCustomFFmpeg& E) { return E.AudioChannelCount; }, 2},
      {"an", "", [](const TCustomFFmpeg& E) { return E.AudioDisable; }, 1},
      {"vol", "512", [](const TCustomFFmpeg& E) { return E.VolumeScale; }, 512},
      {"sn", "", [](const TCustomFFmpeg& E) { return E.SubtitleDisable; }, 1},
      {"vc", "3", [](const TCustomFFmpeg& E) { return E.VideoChannel; }, 3},
      {"isync", "", [](const TCustomFFmpeg& E) { return E.InputSync; }, 1},
  };
  // ResetEngine each case so every expectation reflects one option on fresh state.
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    Engine.SetOption(Case.Name, Case.Value);
    EXPECT_EQ(Case.Field(Engine), Case.Expected) << Case.Name << " " << Case.Value;
  }

  // From here on there is no reset, so these checks run on the state left by the last case.
  Engine.SetOption("qscale", "255");
  EXPECT_FLOAT_EQ(Engine.VideoQScale, 255);
  Engine.SetOption("aq", "3.5");
  EXPECT_FLOAT_EQ(Engine.AudioQScale, 3.5f);
  Engine.SetOption("muxdelay", "0.2");
  Engine.SetOption("muxpreload", "0.3");
  Engine.SetOption("adrift_threshold", "0.05");
  Engine.SetOption("dts_delta_threshold", "5");
  EXPECT_FLOAT_EQ(Engine.MuxMaxDelay, 0.2f);
  EXPECT_FLOAT_EQ(Engine.MuxPreload, 0.3f);
  EXPECT_FLOAT_EQ(Engine.AudioDriftThreshold, 0.05f);
  EXPECT_FLOAT_EQ(Engine.DtsDeltaThreshold, 5);
  Engine.SetOption("passlogfile", "/tmp/log");
  Engine.SetOption("alang", "eng");
  Engine.SetOption("slang", "fre");
  Engine.SetOption("tvstd", "pal");
  Engine.SetOption("rc_override", "0,10,2");
  Engine.SetOption("title", "A");
  // An empty title keeps "A", as the joined "ABCDEF" below shows.
  Engine.SetOption("title", "");
  Engine.SetOption("author", "B");
  Engine.SetOption("copyright", "C");
  Engine.SetOption("comment", "D");
  Engine.SetOption("genre", "E");
  Engine.SetOption("album", "F");
  EXPECT_EQ(Engine.PassLogFileName, "/tmp/log");
  EXPECT_EQ(Engine.AudioLanguage, "eng");
  EXPECT_EQ(Engine.SubtitleLanguage, "fre");
  EXPECT_EQ(Engine.VideoStandard, "pal");
  EXPECT_EQ(Engine.VideoRcOverride, "0,10,2");
  EXPECT_EQ(Engine.Title + Engine.Author + Engine.Copyright + Engine.Comment + Engine.Genre + Engine.Album, "ABCDEF");

  Engine.SetOption("vstats_file", "/tmp/stats.log");
  EXPECT_EQ(Engine.VStatsFileName, "/tmp/stats.log");
  // vstats with no value makes a name in an absolute folder: vstats_, six digits, then .log.
  Engine.SetOption("vstats", "");
  EXPECT_TRUE(std::regex_match(Engine.VStatsFileName, std::regex("/.*/vstats_[0-9]{6}\\.log")))
      << Engine.VStatsFileName;
}

// Year, track, mux preload, mux delay, start time and recording time refuse zero and negatives;
// program id and volume refuse only negatives.
TEST_F(FFmpegOptions, DirectSettersKeepValuesTheyRefuse) {
  Engine.SetYear(2008);
  Engine.SetTrack(3);
  Engine.SetMuxPreload(0.9f);
  Engine.SetMuxMaxDelay(0.8f);
  Engine.SetStartTime(1000);
  Engine.SetProgramId(4);
  Engine.SetVolume(100);
  // SetRecordingTime takes milliseconds: 5000 becomes 5000000 µs and a total of 5000 ms.
  // SetStartTime stores its value as given.
  Engine.SetRecordingTime(5000);
  for (int Refused : {0, -1}) {
    Engine.SetYear(Refused);
    Engine.SetTrack(Refused);
    Engine.SetMuxPreload(static_cast<float>(Refused));
    Engine.SetMuxMaxDelay(static_cast<float>(Refused));
    Engine.SetStartTime(Refused);
    Engine.SetRecordingTime(Refused);
  }
  Engine.SetProgramId(-1);
  Engine.SetVolume(-1);
  EXPECT_EQ(Engine.Year, 2008);
  EXPECT_EQ(Engine.Track, 3);
  EXPECT_FLOAT_EQ(Engine.MuxPreload, 0.9f);
  EXPECT_FLOAT_EQ(Engine.MuxMaxDelay, 0.8f);
  EXPECT_EQ(Engine.StartTime, 1000);
  EXPECT_EQ(Engine.ProgramId, 4);
  EXPECT_EQ(Engine.VolumeScale, 100);
  EXPECT_EQ(Engine.RecordingTime, 5000000);
  EXPECT_EQ(Engine.TotalOutputDuration, 5000);

  // Zero is accepted for program id and volume.
  Engine.SetProgramId(0);
  Engine.SetVolume(0);
  // The sync setters accept negative values.
  Engine.SetAudioSync(-3);
  Engine.SetVideoSync(-1);
  EXPECT_EQ(Engine.ProgramId, 0);
  EXPECT_EQ(Engine.VolumeScale, 0);
  EXPECT_EQ(Engine.AudioSyncMethod, -3);
  EXPECT_EQ(Engine.VideoSyncMethod, -1);
}

TEST_F(FFmpegOptions, NoOpOptionsLogOnlyWhenSomeoneListens) {
  Engine.SetOption("benchmark", "");  // no handler: nothing to see, nothing breaks
  // Once a log collector is set, each option without an effect logs one "Do nothing" line.
  CollectLog();
  for (const char* Name : {"benchmark", "L", "h", "version", "formats", "i", "y", "apre", "vpre", "spre"})
    Engine.SetOption(Name, "x");
  // The ten names logged ten lines, and the earlier uncollected benchmark added none.
  EXPECT_EQ(LogLines.size(), 10u);
  EXPECT_TRUE(Logged(1, "Do nothing: option - benchmark"));
  EXPECT_TRUE(Logged(1, "Do nothing: option - spre"));
}

TEST_F(FFmpegOptions, BitrateWarnsAboutKilobits) {
  CollectLog();
  Engine.SetOption("ab", "128");
  int64_t AudioBitRate = 0;
  // "ab" goes into the audio default table as its "b" option.
  av_opt_get_int(Engine.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(), "b", 0, &AudioBitRate);
  EXPECT_EQ(AudioBitRate, 128);
  // A bitrate this small logs a warning about the unit.
  EXPECT_TRUE(Logged(1, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"));

  LogLines.clear();
  Engine.SetOption("b", "900000");
  int64_t VideoBitRate = 0;
  av_opt_get_int(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), "b", 0, &VideoBitRate);
  EXPECT_EQ(VideoBitRate, 900000);
  // vb is another name for the video bitrate. Neither large value warns.
  Engine.SetOption("vb", "1200000");
  EXPECT_TRUE(LogLines.empty());
  // An empty name or an empty value makes SetBitrate return false.
  EXPECT_FALSE(Engine.SetBitrate("", "5"));
  EXPECT_FALSE(Engine.SetBitrate("b", ""));
}

TEST_F(FFmpegOptions, GenericPathFindsTheRightTable) {
  // A codec option of video only reaches the video defaults.
  EXPECT_TRUE(Engine.SetGenericOption("g", "48"));
  // gop size reaches only the video default table.
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->gop_size, 48);
  EXPECT_NE(Engine.CodecDefaults[AVMEDIA_TYPE_AUDIO]->gop_size, 48);
  // A container option and a scaler option.
  EXPECT_TRUE(Engine.SetGenericOption("packetsize", int64_t{2324}));
  // packetsize reaches the format defaults, and sws_flags the scaler defaults.
  EXPECT_EQ(Engine.FormatDefaults->packet_size, 2324u);
  EXPECT_TRUE(Engine.SetGenericOption("sws_flags", "bilinear"));
  int64_t Flags = 0;
  av_opt_get_int(Engine.ScalerDefaults.get(), "sws_flags", 0, &Flags);
  EXPECT_EQ(Flags, SWS_BILINEAR);
  // Unknown to every table: the media-type letter is dropped and the codec table tried again.
  EXPECT_TRUE(Engine.SetGenericOption("vmaxrate", "2000000"));
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO]->rc_max_rate, 2000000);
  EXPECT_EQ(Engine.CodecDefaults[AVMEDIA_TYPE_AUDIO]->rc_max_rate, 0);
  // OptionNames records each accepted name once, in the stripped form for vmaxrate.
  EXPECT_EQ(Engine.OptionNames, (std::vector<std::string>{"g", "packetsize", "sws_flags", "maxrate"}));
  EXPECT_EQ(Engine.OptionNameCount(), 4);

  // Names nothing knows, a name with a blank after it and empty texts are ignored without a word.
  CollectLog();
  // Neither an unknown name nor a name with a trailing blank logs or records anything.
  Engine.SetOption("nosuchoption", "1");
  Engine.SetOption("b ", "900000");
  EXPECT_FALSE(Engine.SetGenericOption(" ", "1"));
  EXPECT_FALSE(Engine.SetGenericOption("g", "\t"));
  EXPECT_FALSE(Engine.SetGenericOption("g", "many"));  // a value the table refuses
  // Nothing refused above was added to the count.
  EXPECT_EQ(Engine.OptionNameCount(), 4);
  EXPECT_TRUE(LogLines.empty());

  // Before a reset there are no tables, and nothing breaks.
  TCustomFFmpeg Fresh;
  // SetGenericOption returns false when there are no tables, instead of dereferencing null.
  EXPECT_FALSE(Fresh.SetGenericOption("g", "12"));
}

TEST_F(FFmpegOptions, DebugOptionRaisesVerbosity) {
  Engine.SetOption("debug", "pict");
  // debug raises Verbose to 2 and sets both the library level and this log threshold to debug.
  EXPECT_EQ(Engine.Verbose, 2);
  EXPECT_EQ(av_log_get_level(), AV_LOG_DEBUG);
  EXPECT_EQ(AVLibraryLogThreshold(), AV_LOG_DEBUG);
  Engine.SetOption("v", "0");
  EXPECT_EQ(Engine.Verbose, 0);
  // v 0 sets the library to warnings; SetVerbosity(−1) silences it.
  EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
  Engine.SetVerbosity(-1);
  EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
}

TEST_F(FFmpegOptions, CopyGenericOptionsCopiesWhatTheFlagsAllow) {
  Engine.SetOption("b", "900000");
  Engine.SetOption("g", "48");
  AVCodecContext* Video = avcodec_alloc_context3(nullptr);
  AVCodecContext* Audio = avcodec_alloc_context3(nullptr);
  // Both contexts copy from the video defaults, and the flags decide which options pass.
  Engine.CopyGenericOptions(Video, Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), OPT_VIDEO | OPT_ENCODING);
  Engine.CopyGenericOptions(Audio, Engine.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(), OPT_AUDIO | OPT_ENCODING);
  EXPECT_EQ(Video->bit_rate, 900000);
  EXPECT_EQ(Video->gop_size, 48);
  // The bitrate reaches the audio context, while gop size, a video-only option, does not.
  EXPECT_EQ(Audio->bit_rate, 900000);
  EXPECT_NE(Audio->gop_size, 48);  // a video-only option
  avcodec_free_context(&Video);
  avcodec_free_context(&Audio);
}

TEST_F(FFmpegOptions, CodecLookupKnowsTheProfilesNames) {
  struct TCase {
    const char* Name;
    AVMediaType Type;
    bool Encoder;
    bool Found;
    AVCodecID Id;
    const char* Error;
  };
  // An empty name succeeds with AV_CODEC_ID_NONE and no message. A failure writes AV_CODEC_ID_NONE
  // and a message, which says "Unknown" for an absent name and "Invalid … type" for a wrong media
  // type.
  const TCase Cases[] = {
      {"", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_NONE, ""},
      {"mpeg4", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_MPEG4, ""},
      {"libfaac", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_AAC, ""},
      {"vorbis", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_VORBIS, ""},
      {"libamr_nb", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_AMR_NB, ""},
      {"libmp3lame", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_MP3, ""},
      {"rv30", AVMEDIA_TYPE_VIDEO, false, true, AV_CODEC_ID_RV30, ""},
      {"mpeg4", AVMEDIA_TYPE_AUDIO, true, false, AV_CODEC_ID_NONE, "Invalid encoder type 'mpeg4'"},
      {"libamr_nb", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE, "Invalid encoder type 'libamr_nb'"},
      {"cook", AVMEDIA_TYPE_VIDEO, false, false, AV_CODEC_ID_NONE, "Invalid decoder type 'cook'"},
      {"rv30", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE, "Unknown encoder 'rv30'"},
      {"nosuch", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE, "Unknown decoder 'nosuch'"},
  };
  for (const TCase& Case : Cases) {
    Engine.LastErrorText.clear();
    // Id starts as AV_CODEC_ID_PROBE, so a case passes only if the lookup wrote Id.
    AVCodecID Id = AV_CODEC_ID_PROBE;
    EXPECT_EQ(Engine.LookupCodecId(Case.Name, Case.Type, Case.Encoder, Id), Case.Found) << Case.Name;
    EXPECT_EQ(Id, Case.Id) << Case.Name;
    EXPECT_EQ(Engine.LastErrorText, Case.Error) << Case.Name;
  }
}

TEST_F(FFmpegOptions, PixelFormatListIsLoggedNotSet) {
  // With no collector set, "list" produces nothing.
  Engine.SetOption("pix_fmt", "list");  // nobody listens: nothing happens
  CollectLog();
  Engine.SetOption("pix_fmt", "list");
  // The collected lines start with a heading line beginning "name", then a line beginning
  // "yuv420p".
  ASSERT_EQ(LogLines.size(), 41u);
  EXPECT_EQ(LogLines[0].second.rfind("name", 0), 0u) << LogLines[0].second;
  EXPECT_EQ(LogLines[1].second.rfind("yuv420p", 0), 0u) << LogLines[1].second;
  // Listing leaves FramePixFmt at −1, the value of AV_PIX_FMT_NONE.
  EXPECT_EQ(Engine.FramePixFmt, -1);
}

TEST_F(FFmpegOptions, ValuelessOptionsAreKnown) {
  // Valueless options are the switches that take no argument; options that need a value, such as
  // s, map or f, are not among them.
  for (const char* Name : {"vn", "an", "sn", "sameq", "newvideo", "copyts", "y"}) EXPECT_TRUE(IsValuelessOption(Name));
  for (const char* Name : {"i", "s", "vcodec", "b", "map", "f"}) EXPECT_FALSE(IsValuelessOption(Name));
}

}  // namespace
