/*
 * Tests how the engine opens input and output files and carries settings between them.
 * OpenInputFile fills the next input slot, gives every stream a decoder context and copies the
 * stream's frame and audio properties into the pending settings; it then clears the options meant
 * for that input only. OpenOutputFile builds the streams and encoder contexts from those pending
 * settings and from options set since, and it consumes the per-stream options. The order of
 * SetOption and Open calls therefore matters in every test. The failure cases check three things:
 * LastErrorText holds the exact message, the file counts stay the same, and no file is left on
 * disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "EngineFixture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Fixture that adds generated input files, a check that the per-input options were reset, direct
// access to encoder contexts, and a temporary folder for outputs.
class FFmpegFiles : public EngineTest {
 protected:
  // Small inputs: one second of video alone, ten seconds that start a second late, and VGA RealVideo.
  static std::string Fixture(const std::string& Name) {
    // Maps each fixture name to the ffmpeg arguments that make it. at() throws std::out_of_range
    // for a name not listed, so a misspelt fixture fails the test at once instead of opening a
    // missing file.
    const std::map<std::string, std::string> Made = {
        {"video-only.avi", "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg4"},
        {"late.mkv", "-f lavfi -i testsrc=size=160x120:rate=10:duration=10 -output_ts_offset 1 -c:v mpeg4"},
        {"vga.rm", "-f lavfi -i testsrc=size=640x480:rate=25:duration=1 -c:v rv20"},
    };
    // The returned path is what the tests pass to OpenInputFile; late.mkv's output_ts_offset of 1
    // gives the start_time of 1000000 checked in StartPositionSeeksAndOffsetsTheTimestamps.
    return FFmpegFixture(Name, Made.at(Name));
  }

  // Every option that applies to one input only must be back at its default, both after a
  // successful open and after each failed one.
  void ExpectInputOptionsReset() {
    EXPECT_EQ(Engine.ForcedInputFormat, nullptr);
    EXPECT_EQ(Engine.ForcedOutputFormat, nullptr);
    EXPECT_EQ(Engine.VideoCodecName, "");
    EXPECT_EQ(Engine.AudioCodecName, "");
    EXPECT_EQ(Engine.SubtitleCodecName, "");
    EXPECT_EQ(Engine.VideoChannel, 0);
    EXPECT_EQ(Engine.RateEmu, 0);
  }
  // Returns the raw encoder context held by the engine's output table for output File, stream
  // Stream; the engine keeps ownership.
  AVCodecContext* Encoder(int File, int Stream) { return Engine.OutputCodecs[File][Stream].Context.get(); }

  // Error messages in the failure tests are compared with paths built from this folder, character
  // for character.
  TTempDir Dir;
};

// Opening an input turns its stream properties into the pending settings for the next output.
TEST_F(FFmpegFiles, RealVideoInputBecomesThePendingOutputSettings) {
  Engine.SetOption("re", "");
  Engine.SetOption("vc", "1");
  Engine.SetOption("acodec", "cook");  // a decoder name given for this input only
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  ASSERT_EQ(Engine.InputFileCount, 1);
  AVFormatContext* Input = Engine.InputFiles[0].get();
  ASSERT_NE(Input, nullptr);
  // Every stream of the input, not only the first two, needs a decoder context of the same media
  // type as the stream.
  for (unsigned S = 0; S < Input->nb_streams; ++S) {
    ASSERT_NE(Engine.InputCodecs[0][S], nullptr);
    EXPECT_EQ(Engine.InputCodecs[0][S]->codec_type, Input->streams[S]->codecpar->codec_type);
  }
  EXPECT_EQ(Engine.InputCodecs[0][0]->codec_id, AV_CODEC_ID_RV30);
  EXPECT_EQ(Engine.FrameWidth, 176);
  EXPECT_EQ(Engine.FrameHeight, 144);
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 176.0f / 144.0f);  // no sample aspect: square pixels
  EXPECT_EQ(Engine.FramePixFmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(Engine.VideoFrameRate.num, 15);
  EXPECT_EQ(Engine.VideoFrameRate.den, 1);
  EXPECT_EQ(Engine.AudioRate, 22050);
  EXPECT_EQ(Engine.AudioChannelCount, 1);
  // The expected output duration is in milliseconds, as the 11000 for the 10 s file starting at 1
  // s shows later.
  EXPECT_EQ(Engine.TotalOutputDuration, 6268);
  // With neither itsoffset nor ss set, the timestamp offset of input 0 is zero.
  EXPECT_EQ(Engine.InputTsOffsets[0], 0);
  // re, vc and acodec, given before the open, must be cleared by it.
  ExpectInputOptionsReset();

  // A second input is entry 1; a shorter one leaves the expected duration alone.
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("ffmpeg-made-rv10-dnet.rm"))) << Engine.LastErrorText;
  // The frame size and audio rate are overwritten by each new input.
  EXPECT_EQ(Engine.InputFileCount, 2);
  EXPECT_EQ(Engine.FrameWidth, 352);
  EXPECT_EQ(Engine.AudioRate, 32000);
  // The second clip is shorter, so the total keeps the larger value of 6268.
  EXPECT_EQ(Engine.TotalOutputDuration, 6268);
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("cook-44k-event.rm"))) << Engine.LastErrorText;
  // The third input is longer, so its 18197 replaces the total.
  EXPECT_EQ(Engine.TotalOutputDuration, 18197);
}

// Each failure is checked for its message and for leaving the input table empty and the per-input
// options reset.
TEST_F(FFmpegFiles, InputsThatCannotBeOpenedSayWhy) {
  WriteFile(Dir.File("text.rm"), "This is no media file at all, just some words.\n");
  struct TCase {
    std::string File, Message;
  };
  // The three cases are a path that does not exist, a file whose header fails to parse, and plain
  // text with no media format.
  const TCase Cases[] = {
      {Dir.File("missing.rm"), Dir.File("missing.rm") + ": no such file or directory"},
      {RealMedia("headers-only.rm"), RealMedia("headers-only.rm") + ": Error while parsing header"},
      {Dir.File("text.rm"), Dir.File("text.rm") + ": Unknown format"},
  };
  for (const TCase& Case : Cases) {
    // vcodec and f are set again each round because the failed open before is expected to have
    // cleared them.
    Engine.SetOption("vcodec", "rv30");
    Engine.SetOption("f", "rm");
    if (Case.File == Dir.File("text.rm")) Engine.ForcedInputFormat = nullptr;  // let the library probe
    EXPECT_FALSE(Engine.OpenInputFile(Case.File));
    EXPECT_EQ(Engine.LastErrorText, Case.Message);
    // The count stays 0 and slot 0 stays null, so the next open can reuse slot 0.
    EXPECT_EQ(Engine.InputFileCount, 0);
    EXPECT_EQ(Engine.InputFiles[0], nullptr);
    ExpectInputOptionsReset();
  }
}

// Two decoder errors are checked: a name no decoder has, and a known video decoder given as the
// audio codec.
TEST_F(FFmpegFiles, UnknownDecoderNamesFailTheOpening) {
  Engine.SetOption("vcodec", "nosuch");
  EXPECT_FALSE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm")));
  EXPECT_EQ(Engine.LastErrorText, "Unknown decoder 'nosuch'");
  // The failed open cleared vcodec, so the second attempt fails only because of acodec.
  ExpectInputOptionsReset();
  Engine.SetOption("acodec", "rv30");
  EXPECT_FALSE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm")));
  EXPECT_EQ(Engine.LastErrorText, "Invalid decoder type 'rv30'");
  // A failed open must not count the input, even though that input opened fine in other tests.
  EXPECT_EQ(Engine.InputFileCount, 0);
}

// The pointer file holds a '#' line and then a media path; opening it opens the named rm file
// rather than the text.
TEST_F(FFmpegFiles, PointerFileOpensTheMediaItNames) {
  const std::string Pointer = Dir.File("clip.ram");
  WriteFile(Pointer, "# a pointer\n" + RealMedia("rv30-cook-176x144.rm") + "\n");
  ASSERT_TRUE(Engine.OpenInputFile(Pointer)) << Engine.LastErrorText;
  EXPECT_EQ(Engine.FrameWidth, 176);
  EXPECT_STREQ(Engine.InputFiles[0]->iformat->name, "rm");
}

// A start position seeks into the input and shifts its timestamps together with the given offset.
TEST_F(FFmpegFiles, StartPositionSeeksAndOffsetsTheTimestamps) {
  Engine.SetOption("ss", "5");
  Engine.SetOption("itsoffset", "0.5");
  ASSERT_TRUE(Engine.OpenInputFile(Fixture("late.mkv"))) << Engine.LastErrorText;
  // The file starts 1 s late, given in microseconds.
  ASSERT_EQ(Engine.InputFiles[0]->start_time, 1000000);
  // ss is consumed by the open and goes back to 0.
  EXPECT_EQ(Engine.StartTime, 0);
  // The expected offset is itsoffset minus the file's start plus ss: 500000 − (1000000 + 5000000)
  // = −5500000.
  EXPECT_EQ(Engine.InputTsOffsets[0], 500000 - 6000000);
  // 11000 ms is the file's end (1 s start + 10 s), not shortened by ss.
  EXPECT_EQ(Engine.TotalOutputDuration, 11000);

  // With copied timestamps only the offset given counts.
  Engine.SetOption("copyts", "");
  Engine.SetOption("ss", "2");
  ASSERT_TRUE(Engine.OpenInputFile(Fixture("late.mkv"))) << Engine.LastErrorText;
  // This is the second input, so its offset is entry 1. The 0.5 s itsoffset given before the first
  // open still applies, and neither ss nor the start is subtracted.
  EXPECT_EQ(Engine.InputTsOffsets[1], 500000);
}

// Disabled or filtered streams get a discard level on the demuxer but still supply their
// properties.
TEST_F(FFmpegFiles, DisabledStreamsAreDiscardedButStillInformTheOutput) {
  Engine.SetOption("an", "");
  Engine.SetOption("vdt", "16");
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  AVFormatContext* Input = Engine.InputFiles[0].get();
  // vdt 16 becomes the video stream's discard level, which equals AVDISCARD_BIDIR.
  EXPECT_EQ(Input->streams[0]->discard, AVDISCARD_BIDIR);
  // With an, the audio stream discards every packet, yet AudioRate is still read from it on the
  // next line.
  EXPECT_EQ(Input->streams[1]->discard, AVDISCARD_ALL);
  EXPECT_EQ(Engine.AudioRate, 22050);

  // vn given before the second input applies to entry 1.
  Engine.SetOption("vn", "");
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  EXPECT_EQ(Engine.InputFiles[1]->streams[0]->discard, AVDISCARD_ALL);
}

TEST_F(FFmpegFiles, SquarePixelsGiveTheFrameShape) {
  ASSERT_TRUE(Engine.OpenInputFile(Fixture("vga.rm"))) << Engine.LastErrorText;
  // With square pixels the aspect is width over height: 640/480 = 1.3333334f.
  EXPECT_FLOAT_EQ(Engine.FrameAspect, 1.3333334f);
  EXPECT_EQ(Engine.FrameWidth, 640);
}

// Only the text after the last dot counts. A match is any prefix of rmvb, including the empty one,
// in any case. "ram", "rmvbx", no extension, and a dot only in a folder name all fail.
TEST(RealMediaExtension, PrefixesOfRmvbCount) {
  struct TCase {
    const char* Name;
    bool RealMedia;
  };
  const TCase Cases[] = {
      {"clip.RMVB", true}, {"clip.rm", true},   {"clip.Rmv", true}, {"clip.", true},        {"clip.r", true},
      {"clip.ram", false}, {"clip.avi", false}, {"clip", false},    {"dir.rm/clip", false}, {"clip.rmvbx", false},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(HasRealMediaExtension(Case.Name), Case.RealMedia) << Case.Name;
}

// The output takes one video and one audio stream from the input, with settings from the options
// given after the open.
TEST_F(FFmpegFiles, OutputGetsStreamsFromTheInput) {
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  Engine.SetOption("vcodec", "mpeg4");
  Engine.SetOption("b", "300000");
  Engine.SetOption("acodec", "libmp3lame");
  Engine.SetOption("alang", "english");
  Engine.SetOption("title", "Clip");
  Engine.SetOption("author", "Someone");
  // Year, track and timestamp reappear as the date, track and creation_time tags below.
  Engine.SetYear(2008);
  Engine.SetTrack(2);
  Engine.SetOption("timestamp", "2008-06-01T12:00:00Z");
  const std::string Output = Dir.File("out.avi");
  ASSERT_TRUE(Engine.OpenOutputFile(Output)) << Engine.LastErrorText;
  ASSERT_EQ(Engine.OutputFileCount, 1);
  AVFormatContext* File = Engine.OutputFiles[0].get();
  ASSERT_EQ(File->nb_streams, 2u);
  EXPECT_STREQ(File->oformat->name, "avi");
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Output), -1);  // untouched until a run ends with a file

  AVCodecContext* Video = Encoder(0, 0);
  EXPECT_EQ(Video->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(Video->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(Video->width, 176);
  EXPECT_EQ(Video->height, 144);
  // A time base of 1/15 is the inverse of the input's 15 fps frame rate.
  EXPECT_EQ(Video->time_base.num, 1);
  EXPECT_EQ(Video->time_base.den, 15);
  EXPECT_EQ(Video->pix_fmt, AV_PIX_FMT_YUV420P);
  // The input's FrameAspect equals width/height, so the sample aspect is 1:1.
  EXPECT_EQ(Video->sample_aspect_ratio.num, 1);
  EXPECT_EQ(Video->sample_aspect_ratio.den, 1);
  EXPECT_EQ(Video->bit_rate, 300000);
  // The table entry holds the resolved encoder as well as the context.
  ASSERT_NE(Engine.OutputCodecs[0][0].Encoder, nullptr);
  EXPECT_STREQ(Engine.OutputCodecs[0][0].Encoder->name, "mpeg4");

  AVCodecContext* Audio = Encoder(0, 1);
  EXPECT_EQ(Audio->codec_type, AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(Audio->codec_id, AV_CODEC_ID_MP3);
  EXPECT_EQ(Audio->sample_rate, 22050);
  EXPECT_EQ(Audio->ch_layout.nb_channels, 1);
  EXPECT_EQ(Audio->time_base.den, 22050);
  EXPECT_EQ(Audio->bit_rate, 128000);  // "b" is the video bitrate: the audio keeps its default
  // alang "english" is stored as the three-letter code "eng".
  const AVDictionaryEntry* Language = av_dict_get(File->streams[1]->metadata, "language", nullptr, 0);
  ASSERT_NE(Language, nullptr);
  EXPECT_STREQ(Language->value, "eng");

  // Returns "" for a missing tag, so a failed check prints an empty string rather than crashing on
  // null.
  const auto Meta = [File](const char* Key) {
    const AVDictionaryEntry* Entry = av_dict_get(File->metadata, Key, nullptr, 0);
    return std::string(Entry ? Entry->value : "");
  };
  EXPECT_EQ(Meta("title"), "Clip");
  // For avi the author option is written under the key "artist".
  EXPECT_EQ(Meta("artist"), "Someone");
  EXPECT_EQ(Meta("date"), "2008");
  EXPECT_EQ(Meta("track"), "2");
  // The timestamp option is written with six fractional digits and a Z suffix.
  EXPECT_EQ(Meta("creation_time"), "2008-06-01T12:00:00.000000Z");

  // The stream's own settings are consumed, the frame settings stay for a further output.
  EXPECT_EQ(Engine.VideoCodecName, "");
  EXPECT_EQ(Engine.AudioCodecName, "");
  EXPECT_EQ(Engine.AudioLanguage, "");
  EXPECT_EQ(Engine.FrameWidth, 176);

  // ClearEngine removes an output that was opened but never written, so nothing stays on disk.
  Engine.ClearEngine();
  EXPECT_FALSE(std::filesystem::exists(Output));
}

// Each container gets the title and author under its own key, exactly once, and an empty comment
// gives no tag.
TEST_F(FFmpegFiles, TagsGoUnderEachContainersOwnNames) {
  struct TCase {
    const char* Output;
    const char* AudioCodec;
    const char* AuthorKey;  // the name the container's muxer writes the author under
    bool OnStreams;         // the tags go to each stream's comment header
  };
  const TCase Cases[] = {
      {"out.mp4", "", "artist", false},         {"out.m4a", "", "artist", false}, {"out.mov", "", "artist", false},
      {"out.mp3", "", "artist", false},         {"out.wma", "", "artist", false}, {"out.avi", "", "artist", false},
      {"out.flv", "", "artist", false},         {"out.rm", "", "author", false},  {"out.3gp", "aac", "author", false},
      {"out.ogg", "libvorbis", "artist", true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Output);
    // ResetEngine each round so outputs and options of the round before do not carry over.
    Engine.ResetEngine();
    ASSERT_TRUE(Engine.OpenInputFile(RealMedia("dnet-mono-11k.ra"))) << Engine.LastErrorText;
    // An empty audio codec lets the container choose. The 3gp and ogg cases name an encoder
    // explicitly.
    Engine.SetAudioCodec(Case.AudioCodec);
    Engine.SetOption("title", "Temptation Rag");
    Engine.SetOption("author", "Prince's Military Band");
    Engine.SetComment("");  // an empty text gives no tag
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File(Case.Output))) << Engine.LastErrorText;
    AVFormatContext* File = Engine.OutputFiles[0].get();
    ASSERT_GE(File->nb_streams, 1u);
    // Both the file's dictionary and the first stream's are checked; tags are expected on the
    // stream only where OnStreams is set.
    for (AVDictionary* Tags : {File->metadata, File->streams[0]->metadata}) {
      const bool Tagged = Tags == File->metadata || Case.OnStreams;
      const auto Meta = [Tags](const char* Key) {
        // AV_DICT_MATCH_CASE makes a key that differs only in case count as missing.
        const AVDictionaryEntry* Entry = av_dict_get(Tags, Key, nullptr, AV_DICT_MATCH_CASE);
        return std::string(Entry ? Entry->value : "(none)");
      };
      EXPECT_EQ(Meta("title"), Tagged ? "Temptation Rag" : "(none)");
      EXPECT_EQ(Meta(Case.AuthorKey), Tagged ? "Prince's Military Band" : "(none)");
      // The author once only.
      EXPECT_EQ(Meta(std::string(Case.AuthorKey) == "artist" ? "author" : "artist"), "(none)");
      // SetComment("") above must leave no comment key at all.
      EXPECT_EQ(Meta("comment"), "(none)");
    }
    // The output is dropped before the next round's reset, so each round starts with output slot
    // 0.
    Engine.ClearEngine();
  }
}

// The number and kinds of output streams depend on what the container can hold, what the input
// has, and vn/an.
TEST_F(FFmpegFiles, StreamKindsFollowFormatAndInputs) {
  struct TCase {
    std::string Input, Output;
    std::vector<std::pair<std::string, std::string>> Options;
    std::vector<AVMediaType> Streams;
  };
  const TCase Cases[] = {
      // An audio-only format takes no video, even from a video input.
      {RealMedia("rv30-cook-176x144.rm"), "sound.wav", {}, {AVMEDIA_TYPE_AUDIO}},
      // An input without sound gives no audio stream.
      {Fixture("video-only.avi"), "silent.avi", {}, {AVMEDIA_TYPE_VIDEO}},
      {Fixture("video-only.avi"), "silent.avi", {{"acodec", "mp2"}}, {AVMEDIA_TYPE_VIDEO}},
      {RealMedia("cook-44k-event.rm"), "sound.avi", {}, {AVMEDIA_TYPE_AUDIO}},
      {RealMedia("rv30-cook-176x144.rm"), "novideo.avi", {{"vn", ""}}, {AVMEDIA_TYPE_AUDIO}},
      {RealMedia("rv30-cook-176x144.rm"), "noaudio.avi", {{"an", ""}}, {AVMEDIA_TYPE_VIDEO}},
      {RealMedia("rv30-cook-176x144.rm"), "both.flv", {}, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
  };
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    ASSERT_TRUE(Engine.OpenInputFile(Case.Input)) << Engine.LastErrorText;
    // Options are set after the input opens, so they belong to the output and are not cleared by
    // the input.
    for (const auto& [Name, Value] : Case.Options) Engine.SetOption(Name, Value);
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File(Case.Output))) << Engine.LastErrorText;
    AVFormatContext* File = Engine.OutputFiles[0].get();
    // The stream count is checked first, so indexing Case.Streams below stays in range.
    ASSERT_EQ(File->nb_streams, Case.Streams.size()) << Case.Output;
    for (unsigned S = 0; S < File->nb_streams; ++S)
      EXPECT_EQ(Encoder(0, S)->codec_type, Case.Streams[S]) << Case.Output;
  }
}

TEST_F(FFmpegFiles, FrameRateComesFromTheEncodersList) {
  struct TCase {
    const char* Codec;
    const char* Rate;
    AVRational TimeBase;
  };
  // The time base is the inverse of the chosen rate. An empty rate gives the 25 fps default.
  // mpeg1video moves an asked rate to the nearest one it supports: 29 becomes 30000/1001, and 25/2
  // = 12.5 becomes 24000/1001.
  const TCase Cases[] = {
      {"mpeg4", "", {1, 25}},
      {"mpeg4", "12", {1, 12}},
      {"mpeg1video", "", {1, 25}},
      {"mpeg1video", "30000/1001", {1001, 30000}},
      {"mpeg1video", "29", {1001, 30000}},
      {"mpeg1video", "25/2", {1001, 24000}},  // 12 is an unofficial MPEG-1 rate the encoder refuses
      {"mpeg1video", "49/2", {1, 24}},        // as near to 24 as to 25: the earlier entry wins
  };
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    Engine.SetOption("vcodec", Case.Codec);
    // An empty "r" changes nothing, so the cases without a rate keep the default.
    Engine.SetOption("r", Case.Rate);
    Engine.SetOption("s", "320x240");
    // There is no input here, so "s" supplies the frame size the encoder needs.
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("rate.mpg"))) << Engine.LastErrorText;
    // av_cmp_q compares values, so an equal rational written with other numbers would also pass.
    EXPECT_EQ(av_cmp_q(Encoder(0, 0)->time_base, Case.TimeBase), 0)
        << Case.Codec << " " << Case.Rate << ": " << Encoder(0, 0)->time_base.num << "/"
        << Encoder(0, 0)->time_base.den;
  }
}

// Pending video options reach the encoder context when the output opens.
TEST_F(FFmpegFiles, VideoEncoderSettingsFromThePendingOptions) {
  Engine.SetOption("vcodec", "mpeg4");
  Engine.SetOption("s", "720x576");
  Engine.SetOption("aspect", "4:3");
  Engine.SetOption("pix_fmt", "rgb24");  // not an mpeg4 format: its first one is taken
  Engine.SetOption("rc_override", "0,100,2/200,300,-50");
  Engine.SetOption("qscale", "4");
  Engine.SetOption("intra", "");
  Engine.SetOption("pass", "1");
  Engine.SetOption("psnr", "");
  Engine.SetOption("dc", "9");
  Engine.SetOption("vtag", "XVID");
  // "16" followed by 63 commas gives 64 coefficients, where the empty ones read as 0.
  Engine.SetOption("intra_matrix", std::string("16") + std::string(63, ','));
  Engine.SetOption("vglobal", "3");
  ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("settings.avi"))) << Engine.LastErrorText;
  AVCodecContext* Video = Encoder(0, 0);
  // A 4:3 display on 720x576 gives a sample aspect of (4/3)·(576/720) = 2304/2160 = 16/15.
  EXPECT_EQ(Video->sample_aspect_ratio.num, 16);
  EXPECT_EQ(Video->sample_aspect_ratio.den, 15);
  // The muxer's stream holds the same sample aspect as the encoder.
  EXPECT_EQ(Engine.OutputFiles[0]->streams[0]->sample_aspect_ratio.num, 16);
  EXPECT_EQ(Video->pix_fmt, AV_PIX_FMT_YUV420P);
  // Each entry between slashes is start,end,q. A positive q becomes a qscale with factor 1. A
  // negative q becomes qscale 0 with factor −q/100, here 50/100 = 0.5.
  ASSERT_EQ(Video->rc_override_count, 2);
  EXPECT_EQ(Video->rc_override[0].start_frame, 0);
  EXPECT_EQ(Video->rc_override[0].end_frame, 100);
  EXPECT_EQ(Video->rc_override[0].qscale, 2);
  EXPECT_FLOAT_EQ(Video->rc_override[0].quality_factor, 1.0f);
  EXPECT_EQ(Video->rc_override[1].start_frame, 200);
  EXPECT_EQ(Video->rc_override[1].end_frame, 300);
  EXPECT_EQ(Video->rc_override[1].qscale, 0);
  EXPECT_FLOAT_EQ(Video->rc_override[1].quality_factor, 0.5f);
  EXPECT_TRUE(Video->flags & AV_CODEC_FLAG_QSCALE);
  // qscale 4 is stored as 4·FF_QP2LAMBDA, both as global quality and as the table's Quality.
  EXPECT_EQ(Video->global_quality, 4 * FF_QP2LAMBDA);
  EXPECT_FLOAT_EQ(Engine.OutputCodecs[0][0].Quality, 4.0f * FF_QP2LAMBDA);
  // intra gives a gop size of 0, so every frame is a key frame.
  EXPECT_EQ(Video->gop_size, 0);
  EXPECT_TRUE(Video->flags & AV_CODEC_FLAG_PASS1);
  EXPECT_TRUE(Video->flags & AV_CODEC_FLAG_PSNR);
  // vglobal 3 sets both the global-header flag and the local-header flag2.
  EXPECT_TRUE(Video->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
  EXPECT_TRUE(Video->flags2 & AV_CODEC_FLAG2_LOCAL_HEADER);
  // dc 9 becomes an intra_dc_precision of 9 − 8 = 1.
  EXPECT_EQ(Video->intra_dc_precision, 1);
  EXPECT_EQ(Video->codec_tag, Engine.VideoCodecTag);
  ASSERT_NE(Video->intra_matrix, nullptr);
  EXPECT_NE(Video->intra_matrix, Engine.IntraMatrix.get());  // the context owns a copy
  EXPECT_EQ(Video->intra_matrix[0], 16);
}

TEST_F(FFmpegFiles, EncoderNamesOfTheProfilesAreResolved) {
  struct TCase {
    const char* Output;
    const char* Codec;
    AVCodecID Id;
    const char* Encoder;  // null: the project's own
  };
  // libfaac resolves to the aac encoder and vorbis to libvorbis. libamr_nb gets its codec id but
  // no library encoder, so Encoder stays null.
  const TCase Cases[] = {
      {"a.m4a", "libfaac", AV_CODEC_ID_AAC, "aac"},
      {"a.ogg", "vorbis", AV_CODEC_ID_VORBIS, "libvorbis"},
      {"a.3gp", "libamr_nb", AV_CODEC_ID_AMR_NB, nullptr},
  };
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    Engine.SetOption("acodec", Case.Codec);
    // vn leaves audio as the only stream, so stream 0 is the encoder under test.
    Engine.SetOption("vn", "");
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File(Case.Output))) << Engine.LastErrorText;
    const TOutputCodec& Codec = Engine.OutputCodecs[0][0];
    EXPECT_EQ(Codec.Context->codec_id, Case.Id) << Case.Codec;
    if (Case.Encoder) {
      ASSERT_NE(Codec.Encoder, nullptr) << Case.Codec;
      EXPECT_STREQ(Codec.Encoder->name, Case.Encoder);
    } else {
      EXPECT_EQ(Codec.Encoder, nullptr);
    }
  }
}

// These file names map to formats by the engine's own rules: an upper-case extension, both rm
// forms, and 3g2.
TEST_F(FFmpegFiles, ContainerNamesTheLibraryDoesNotGuess) {
  for (const auto& [File, Format] : std::vector<std::pair<std::string, std::string>>{
           {"disc.VOB", "vob"}, {"clip.rmvb", "rm"}, {"clip.rm", "rm"}, {"clip.3g2", "3g2"}}) {
    Engine.ResetEngine();
    // With no input and no options, the format comes from the name alone.
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File(File))) << Engine.LastErrorText;
    EXPECT_EQ(Engine.OutputFiles[0]->oformat->name, Format) << File;
  }
}

// The PSP's variant of MP4 holds exactly one video and one audio stream; other outputs asked for
// in it are written in the file name's own container, and converted rather than refused.
TEST_F(FFmpegFiles, PspVariantGivesWayToOutputsItCannotHold) {
  // Each case pairs an input with an output name and the container expected to be written.
  const struct {
    std::string Input;
    const char* Name;
    const char* Format;
  } Cases[] = {
      {RealMedia("rv30-cook-176x144.rm"), "both.mp4", "psp"},
      {RealMedia("cook-44k-event.rm"), "sound.mp4", "mp4"},
      {Fixture("video-only.avi"), "picture.mp4", "mp4"},
      {Fixture("video-only.avi"), "picture.3gp", "3gp"},
  };
  for (const auto& Case : Cases) {
    Engine.ResetEngine();
    ASSERT_TRUE(Engine.OpenInputFile(Case.Input)) << Engine.LastErrorText;
    // f, vcodec and acodec are set after the input each round, since the open consumes them.
    Engine.SetOption("f", "psp");
    Engine.SetOption("vcodec", "mpeg4");
    Engine.SetOption("acodec", "aac");
    ASSERT_TRUE(Engine.OpenOutputFile(Dir.File(Case.Name))) << Engine.LastErrorText;
    // Only the input with both video and audio keeps psp. Audio-only and video-only inputs fall
    // back to the container of their extension.
    EXPECT_EQ(Engine.OutputFiles[0]->oformat->name, std::string(Case.Format)) << Case.Name;
  }
  // The sound alone is converted to the end.
  const std::string Output = Dir.File("converted.mp4");
  // ConvertInProcess returns an empty text on success; one second of audio is converted.
  ASSERT_EQ(ConvertInProcess("-i " + RealMedia("cook-44k-event.rm") + " -f psp -acodec aac -t 1 " + Output), "");
  // ffprobe reads the written file's major brand, which must be isom.
  EXPECT_EQ(
      RunCommand("ffprobe -v error -show_entries format_tags=major_brand -of csv=p=0 " + ShellQuoted(Output)).Output,
      "isom\n");
}

// "copy" marks each output stream as a stream copy, and the pending flags are then cleared.
TEST_F(FFmpegFiles, CopiedStreamsAreMarkedAndTheMarkConsumed) {
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  Engine.SetOption("vcodec", "copy");
  Engine.SetOption("acodec", "copy");
  ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("copy.mkv"))) << Engine.LastErrorText;
  EXPECT_TRUE(Engine.OutputCodecs[0][0].StreamCopy);
  EXPECT_TRUE(Engine.OutputCodecs[0][1].StreamCopy);
  // The copy flags are consumed by the output, so a further output would encode again.
  EXPECT_EQ(Engine.VideoStreamCopy, 0);
  EXPECT_EQ(Engine.AudioStreamCopy, 0);
}

// Every failed output leaves no slot filled, no forced format, and no file on disk.
TEST_F(FFmpegFiles, FailedOutputsLeaveNothingBehind) {
  WriteFile(Dir.File("plain"), "x");
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Options;
    std::string File, Message;
  };
  // The cases cover an unknown extension, a missing folder, a plain file used as a folder, an
  // unknown encoder, an encoder of the wrong media type, an unknown subtitle encoder, and an
  // rc_override with too few fields. Stream errors carry the name of the step that failed.
  const TCase Cases[] = {
      {{}, Dir.File("movie.xyz"), "Unable to find a suitable output format for '" + Dir.File("movie.xyz") + "'"},
      {{{"f", "avi"}}, Dir.File("missing/out.avi"), "Could not open '" + Dir.File("missing/out.avi") + "'"},
      {{}, Dir.File("plain/out.avi"), "Could not open '" + Dir.File("plain/out.avi") + "'"},
      {{{"vcodec", "nosuch"}}, Dir.File("a.avi"), "new_video_stream fail: Unknown encoder 'nosuch'"},
      {{{"acodec", "mpeg4"}}, Dir.File("b.avi"), "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
      {{{"scodec", "nosuch"}}, Dir.File("c.mkv"), "new_subtitle_stream fail: Unknown encoder 'nosuch'"},
      {{{"rc_override", "0,100"}}, Dir.File("d.avi"), "new_video_stream fail: error parsing rc_override"},
  };
  for (const TCase& Case : Cases) {
    Engine.ResetEngine();
    for (const auto& [Name, Value] : Case.Options) Engine.SetOption(Name, Value);
    EXPECT_FALSE(Engine.OpenOutputFile(Case.File)) << Case.File;
    EXPECT_EQ(Engine.LastErrorText, Case.Message);
    // Slot 0 stays null, so the next open can reuse it.
    EXPECT_EQ(Engine.OutputFileCount, 0);
    EXPECT_EQ(Engine.OutputFiles[0], nullptr);
    // The forced formats are cleared even after the case that set "f".
    EXPECT_EQ(Engine.ForcedOutputFormat, nullptr);
    EXPECT_EQ(Engine.ForcedInputFormat, nullptr);
  }
  // Only the plain file is left in the folder.
  int Entries = 0;
  // [[maybe_unused]] because only the count matters. The one entry must be the plain file written
  // at the start.
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) ++Entries;
  EXPECT_EQ(Entries, 1);
}

// Opening an open input as an output is refused before the file is touched.
TEST_F(FFmpegFiles, OutputNeverOverwritesAnOpenInput) {
  const std::string Input = Dir.File("input.avi");
  // The fixture is copied so the test owns the file whose size it compares.
  std::filesystem::copy_file(Fixture("video-only.avi"), Input);
  const auto Size = TCustomFFmpeg::FileSizeOf(Input);
  ASSERT_TRUE(Engine.OpenInputFile(Input)) << Engine.LastErrorText;
  EXPECT_FALSE(Engine.OpenOutputFile(Input));
  EXPECT_EQ(Engine.LastErrorText, "Could not open '" + Input + "': it is an input file");
  // An unchanged size shows the input was not truncated.
  EXPECT_EQ(TCustomFFmpeg::FileSizeOf(Input), Size);
}

// newaudio, newvideo and newsubtitle add a stream to the most recent output, using the pending
// codec and language options.
TEST_F(FFmpegFiles, NewStreamOptionsAddToTheLastOutput) {
  ASSERT_TRUE(Engine.OpenInputFile(RealMedia("rv30-cook-176x144.rm"))) << Engine.LastErrorText;
  ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("first.mkv"))) << Engine.LastErrorText;
  // Each output takes the input's two streams.
  ASSERT_TRUE(Engine.OpenOutputFile(Dir.File("second.mkv"))) << Engine.LastErrorText;
  Engine.SetOption("acodec", "mp2");
  Engine.SetOption("alang", "ger");
  // The new audio stream uses the pending mp2 codec and "ger" language.
  Engine.SetOption("newaudio", "");
  Engine.SetOption("newvideo", "");
  Engine.SetOption("scodec", "ass");
  Engine.SetOption("newsubtitle", "");
  AVFormatContext* Second = Engine.OutputFiles[1].get();
  // The count is 2 copied streams plus audio, video and subtitle, for 5 in all.
  ASSERT_EQ(Second->nb_streams, 5u);
  EXPECT_EQ(Engine.OutputFiles[0]->nb_streams, 2u);
  EXPECT_EQ(Encoder(1, 2)->codec_id, AV_CODEC_ID_MP2);
  EXPECT_STREQ(av_dict_get(Second->streams[2]->metadata, "language", nullptr, 0)->value, "ger");
  EXPECT_EQ(Encoder(1, 3)->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(Encoder(1, 4)->codec_id, AV_CODEC_ID_ASS);

  // An output file holds at most 20 streams.
  while (Second->nb_streams < MAX_STREAMS) Engine.SetOption("newaudio", "");
  EXPECT_EQ(OptionError("newaudio", ""), "Could not alloc stream: an output file has at most 20 streams");
  // The refused stream is not added.
  EXPECT_EQ(Second->nb_streams, static_cast<unsigned>(MAX_STREAMS));
}

// The input table and the output table each hold MAX_FILES entries.
TEST_F(FFmpegFiles, TablesHoldTwentyFiles) {
  for (int I = 0; I < MAX_FILES; ++I) {
    Engine.SetOption("f", "null");
    // The null muxer with a dummy name writes nothing. "f" is set each round because the open
    // consumes it.
    ASSERT_TRUE(Engine.OpenOutputFile("nothing")) << Engine.LastErrorText;
  }
  EXPECT_FALSE(Engine.OpenOutputFile(Dir.File("one-more.avi")));
  EXPECT_EQ(Engine.LastErrorText, "Too many output files (at most 20)");
  EXPECT_EQ(Engine.OutputFileCount, MAX_FILES);

  // The input table fills on its own, even though the output table is already full.
  for (int I = 0; I < MAX_FILES; ++I) ASSERT_TRUE(Engine.OpenInputFile(Fixture("video-only.avi")));
  EXPECT_FALSE(Engine.OpenInputFile(Fixture("video-only.avi")));
  EXPECT_EQ(Engine.LastErrorText, "Too many input files (at most 20)");
  // itsscale addresses the next input, so it fails as well once the input table is full.
  EXPECT_EQ(OptionError("itsscale", "0:2"), "Too many input files (at most 20)");
  EXPECT_EQ(Engine.InputFileCount, MAX_FILES);
}

}  // namespace
