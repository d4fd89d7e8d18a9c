// The checks the end-to-end tests rely on must be able to fail.
#include <gtest/gtest.h>

#include <fstream>

#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

// Builds a known-good file, checks what the probe and decode helpers report of it, then damages it
// and expects the decode check to notice.
TEST(MediaCheck, ReportsStreamsAndCatchesDamage) {
  TTempDir Dir;
  const std::string Good = Dir.File("good.avi");
  // Two seconds of 160x120 mpeg4 and mono 22050 Hz mp3; -t 2 bounds the endless lavfi sources.
  RunFFmpeg(
      "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=sample_rate=22050 -t 2 -c:v mpeg4 "
      "-c:a libmp3lame -ac 1 " +
      Good);
  const TProbedFile File = ProbeWithFFprobe(Good);
  ASSERT_TRUE(File.Opened);
  ASSERT_NE(File.First("video"), nullptr);
  EXPECT_EQ(File.First("video")->Codec, "mpeg4");
  EXPECT_EQ(File.First("video")->Width, 160);
  ASSERT_NE(File.First("audio"), nullptr);
  EXPECT_EQ(File.First("audio")->Codec, "mp3");
  EXPECT_EQ(File.First("audio")->SampleRate, 22050);
  EXPECT_EQ(File.First("audio")->Channels, 1);
  EXPECT_EQ(DecodeErrors(Good), "");
  // The 0.1 s tolerance allows for frame and audio-packet granularity.
  EXPECT_NEAR(DecodedDuration(Good, "video"), 2.0, 0.1);
  EXPECT_NEAR(DecodedDuration(Good, "audio"), 2.0, 0.1);

  // Scribble over the middle of the file.
  std::fstream Stream(Good, std::ios::in | std::ios::out | std::ios::binary);
  // 3000 bytes of a repeating pattern written at offset 20000 overwrite stream data, which
  // decoding must then report.
  Stream.seekp(20000);
  for (int I = 0; I < 3000; ++I) Stream.put(static_cast<char>(I * 37));
  Stream.close();
  EXPECT_NE(DecodeErrors(Good), "");

  // A path that does not exist makes ffprobe exit non-zero.
  EXPECT_FALSE(ProbeWithFFprobe(Dir.File("missing.avi")).Opened);
}

}  // namespace
