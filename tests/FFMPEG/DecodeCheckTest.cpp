// Reading a file back by decoding all of it: the counts and lengths come from the decoded frames, so
// they hold where a header says nothing (PCM sound in AVI) or says too much (a file cut short).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DecodeCheck.h"
#include "TestSupport.h"

namespace {

// Four seconds of 25 fps MPEG-4 pictures and 44.1 kHz PCM sound in AVI, which stores no length for
// its sound.
std::string FourSecondAvi() {
  return FFmpegFixture("decode-check.avi",
                       "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                       "-t 4 -c:v mpeg4 -c:a pcm_s16le");
}

TEST(DecodeCheck, CountsEveryPictureAndSampleOfAWholeFile) {
  LoadLibrariesForTest();
  const TDecodedFile Whole = DecodeWholeFile(FourSecondAvi());
  ASSERT_TRUE(Whole.Opened);
  EXPECT_EQ(Whole.Error, "");
  EXPECT_EQ(Whole.Pictures, 100);
  EXPECT_EQ(Whole.Samples, 4 * 44100);
  EXPECT_NEAR(Whole.PictureLength, 4'000'000, 1);
  EXPECT_NEAR(Whole.SoundLength, 4'000'000, 1);
  // As the ffmpeg program counts them.
  const TCommandResult Counted = RunCommand(
      "ffprobe -v error -count_frames -select_streams v -show_entries "
      "stream=nb_read_frames -of csv=p=0 " +
      ShellQuoted(FourSecondAvi()));
  EXPECT_EQ(Counted.Output, "100\n");
}

// The first half of the file: what is there decodes, and the counts say how much that is. A file
// that is no media file does not open.
TEST(DecodeCheck, ACutFileHoldsWhatItHoldsAndTextIsNoMedia) {
  LoadLibrariesForTest();
  TTempDir Dir;
  const std::string Cut = Dir.File("cut.avi");
  std::filesystem::copy_file(FourSecondAvi(), Cut);
  std::filesystem::resize_file(Cut, std::filesystem::file_size(Cut) / 2);
  const TDecodedFile Half = DecodeWholeFile(Cut);
  ASSERT_TRUE(Half.Opened);
  EXPECT_GT(Half.Pictures, 20);
  EXPECT_LT(Half.Pictures, 80);
  EXPECT_LT(Half.PictureLength, 3'200'000);
  EXPECT_LT(Half.SoundLength, 3'200'000);

  WriteFile(Dir.File("notes.avi"), "not media");
  EXPECT_FALSE(DecodeWholeFile(Dir.File("notes.avi")).Opened);
  EXPECT_FALSE(DecodeWholeFile(Dir.File("missing.avi")).Opened);
}

}  // namespace
