// Reading a file back by decoding all of it: the counts and lengths come from the decoded frames, so
// they hold where a header says nothing (PCM sound in AVI) or says too much (a file cut short).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CodecHolders.h"
#include "DecodeCheck.h"
#include "FFmpegVCL.h"
#include "MediaSource.h"
#include "PacketWitness.h"
#include "TestSupport.h"

namespace {

// Four seconds of 25 fps MPEG-4 pictures and 44.1 kHz PCM sound in AVI, which stores no length for
// its sound.
std::string FourSecondAvi() {
  return FFmpegFixture("decode-check.avi",
                       "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                       "-t 4 -c:v mpeg4 -c:a pcm_s16le");
}

TInputFormatPtr OpenedFile(const std::string& Path) {
  // The context's interrupt callback points at it: it must outlive every file opened here.
  static TOpenDeadline Deadline;
  AVFormatContext* Opened = nullptr;
  EXPECT_GE(OpenMediaInput(Opened, Path, nullptr, nullptr, Deadline), 0) << Path;
  return TInputFormatPtr(Opened);
}

// Gives Witness every packet of Path, in the file's order.
void GiveEveryPacket(const std::string& Path, TPacketWitness& Witness) {
  const TInputFormatPtr File = OpenedFile(Path);
  const TPacketPtr Packet(av_packet_alloc());
  while (av_read_frame(File.get(), Packet.get()) >= 0) {
    Witness.Give(*Packet);
    av_packet_unref(Packet.get());
  }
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

// Noise written over the middle picture of the file, its container framing left whole: the decoder
// conceals the damage and says so, and the check keeps the first thing it said and where. The
// libraries' messages reach it through the component's log relay, as in the programs.
TEST(DecodeCheck, DamageTheDecoderConcealsIsFoundWhereItIs) {
  TCustomFFmpegVCL Component;
  ASSERT_TRUE(Component.LoadLibraries()) << Component.LastError;
  TTempDir Dir;
  const std::string Damaged = Dir.File("damaged.avi");
  std::filesystem::copy_file(FourSecondAvi(), Damaged);
  // Where the pictures are in the file, as the ffmpeg program reads them: "size=N|pos=N" a line.
  const std::vector<std::string> Pictures =
      Split(RunCommand("ffprobe -v error -select_streams v -show_entries packet=size,pos -of compact=p=0 " +
                       ShellQuoted(Damaged))
                .Output,
            '\n');
  ASSERT_GT(Pictures.size(), 90u);
  long long Position = -1, Size = -1;
  for (const std::string& Field : Split(Pictures[50], '|')) {
    if (Field.rfind("pos=", 0) == 0) Position = std::stoll(Field.substr(4));
    if (Field.rfind("size=", 0) == 0) Size = std::stoll(Field.substr(5));
  }
  ASSERT_GE(Position, 0) << Pictures[50];
  ASSERT_GT(Size, 700) << "a picture too small to damage inside";
  {
    std::string Noise;
    uint32_t State = 12345;
    for (int I = 0; I < 600; ++I) {
      State = State * 1103515245U + 12345U;
      Noise += static_cast<char>((State >> 16) & 0xFF);
    }
    std::fstream File(Damaged, std::ios::in | std::ios::out | std::ios::binary);
    File.seekp(static_cast<std::streamoff>(Position + 60));
    File.write(Noise.data(), static_cast<std::streamsize>(Noise.size()));
  }
  const TDecodedFile Read = DecodeWholeFile(Damaged);
  ASSERT_TRUE(Read.Opened);
  EXPECT_NE(Read.Error, "");
  // Picture 50 of 25 a second.
  EXPECT_NEAR(Read.ErrorAt, 2'000'000, 200'000) << Read.Error;

  // The same file whole: nothing heard.
  EXPECT_EQ(DecodeWholeFile(FourSecondAvi()).Error, "");

  // A witness given the damaged file's packets as a muxer would be hears the same; the whole file
  // checked against that witness differs from it, and is decoded itself.
  {
    TPacketWitness Witness(*OpenedFile(Damaged));
    GiveEveryPacket(Damaged, Witness);
    Witness.Finish();
    const TPacketWitness::TSeen Seen = Witness.Wait();
    EXPECT_NE(Seen.Decoded.Error, "");
  }
  auto Witness = std::make_unique<TPacketWitness>(*OpenedFile(Damaged));
  GiveEveryPacket(Damaged, *Witness);
  Witness->Finish();
  const TDecodedFile Checked = CheckWrittenFile(FourSecondAvi(), Witness.get());
  EXPECT_FALSE(Checked.DecodedWhileWritten);
  EXPECT_EQ(Checked.Error, "");
  EXPECT_EQ(Checked.Pictures, 100);
}

// The packets of a file given to a witness as a muxer takes them, on this thread while the witness's
// own is at the idle class: it sees what decoding the file sees, and the file holds its prints.
TEST(DecodeCheck, AWitnessOfAFilesPacketsSeesWhatDecodingItSees) {
  LoadLibrariesForTest();
  const std::string File = FourSecondAvi();
  TPacketWitness Witness(*OpenedFile(File));
  GiveEveryPacket(File, Witness);
  Witness.Finish();
  const TPacketWitness::TSeen Seen = Witness.Wait();
  const TDecodedFile Whole = DecodeWholeFile(File);
  EXPECT_TRUE(Seen.Whole);
  EXPECT_EQ(Seen.Decoded.Error, "");
  EXPECT_EQ(Seen.Decoded.Pictures, Whole.Pictures);
  EXPECT_EQ(Seen.Decoded.Samples, Whole.Samples);
  EXPECT_EQ(Seen.Decoded.SoundLength, Whole.SoundLength);
  const TReadBackFile Back = ReadBackPrints(File);
  ASSERT_EQ(Back.Prints.size(), 2u);
  EXPECT_TRUE(Back.Prints == Seen.Prints);
  EXPECT_EQ(Back.Prints[0].Packets, 100);
  EXPECT_EQ(Back.PictureLength, Whole.PictureLength);

  // Given more than it may hold at once (raw pictures, four times over): the giver decodes the
  // rest itself, and nothing is lost.
  const std::string Raw = FFmpegFixture(
      "decode-check-raw.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v rawvideo -pix_fmt yuv420p");
  TPacketWitness Flooded(*OpenedFile(Raw));
  for (int Pass = 0; Pass < 4; ++Pass) GiveEveryPacket(Raw, Flooded);
  Flooded.Finish();
  const TPacketWitness::TSeen Many = Flooded.Wait();
  EXPECT_TRUE(Many.Whole);
  EXPECT_EQ(Many.Decoded.Pictures, 400);
  EXPECT_EQ(Many.Prints[0].Packets, 400);

  // A check stopped while it waits for the witness sees nothing whole.
  TPacketWitness Stopped(*OpenedFile(File));
  GiveEveryPacket(File, Stopped);
  Stopped.Finish();
  const std::atomic<bool> Stop{true};
  EXPECT_FALSE(Stopped.Wait(&Stop).Whole);
}

}  // namespace
