// Outputs decoded before they take their names. Bytes of the temporary output are damaged as they
// are written (a preloaded write wrapper, as a failing disk would): the file fails, is not placed,
// and an earlier file of its name stays as it was; undamaged, the same conversion is done and says
// what the check decoded, which was decoded as it was written (H.264 in MP4 among them, whose
// pictures the muxer stores in another form than the encoder gives them).

#include <gtest/gtest.h>

#include <filesystem>

#include "FaultSupport.h"
#include "MediaCheck.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string Cli = ShellQuoted(VANTARO_CLI);
// What the log line adds where the file held the very packets decoded while it was written.
const std::string WhileWritten = "(decoded as it was written; the file holds the same packets)";

struct TDamage {
  const char* What;
  const char* Profile;
  const char* Extension;
  const char* Environment;  // for the write wrapper
  const char* Reason;       // the start of the file's Fail line's reason
};

void PrintTo(const TDamage& Damage, std::ostream* Out) { *Out << Damage.What; }

class CheckedOutput : public ::testing::TestWithParam<TDamage> {
 protected:
  // vantaro-cli --verbose --profile PROFILE --overwrite --out OUT INPUT, its standard error in
  // "stderr", Before in front of it.
  TCommandResult Convert(const std::string& Profile, const std::string& Before, const std::string& Options = "") {
    return RunCommand(Before + " " + Cli + " --verbose --profile " + ShellQuoted(Profile) + " --overwrite " + Options +
                      " --out " + ShellQuoted(Out.string()) + " " + ShellQuoted(Input) + " 2>" +
                      ShellQuoted(Dir.File("stderr")));
  }
  std::string Damaged(const std::string& Environment) const {
    return "env " + Environment + " VANTARO_DAMAGE_LOG=" + ShellQuoted(Dir.File("damage.log")) +
           " LD_PRELOAD=" + ShellQuoted(DAMAGE_WRITES);
  }

  TTempDir Dir;
  const fs::path Out = Dir.Path() / "out";
  const std::string Input = GeneratedClip640x480();  // 50 pictures
};

TEST_P(CheckedOutput, ADamagedOutputFailsAndAnEarlierFileStays) {
  const TDamage& Case = GetParam();
  fs::create_directory(Out);
  const std::string Target = (Out / fs::path(Input).stem()).string() + "." + Case.Extension;
  WriteFile(Target, "an earlier output, to be replaced by a whole one only");

  const TCommandResult Failed = Convert(Case.Profile, Damaged(Case.Environment));
  ASSERT_NE(FileBytes(Dir.File("damage.log")), "") << "the wrapper damaged nothing";
  EXPECT_EQ(Failed.ExitStatus, 1);
  const std::string Start = Input + "\tFail\t" + Case.Reason;
  EXPECT_EQ(Failed.Output.substr(0, Start.size()), Start) << Failed.Output;
  EXPECT_EQ(FileBytes(Target), "an earlier output, to be replaced by a whole one only");
  EXPECT_EQ(LeftTemporaryFiles(Out), "");
  EXPECT_FALSE(fs::exists(Out / (fs::path(Target).stem().string() + "-1." + Case.Extension)));
  // The packets read back differ from those decoded as they were written: the file was decoded.
  EXPECT_NE(FileBytes(Dir.File("stderr")).find("[0] Checked by decoding: "), std::string::npos);
  EXPECT_EQ(FileBytes(Dir.File("stderr")).find(WhileWritten), std::string::npos);

  const TCommandResult Whole = Convert(Case.Profile, "");
  EXPECT_EQ(Whole.ExitStatus, 0);
  EXPECT_EQ(Whole.Output, Input + "\tDone\t" + Target + "\n");
  EXPECT_NE(FileBytes(Dir.File("stderr")).find("[0] Checked by decoding: 50 of 50 pictures written"), std::string::npos)
      << FileBytes(Dir.File("stderr"));
  EXPECT_NE(FileBytes(Dir.File("stderr")).find(WhileWritten), std::string::npos);
  EXPECT_EQ(DecodeErrors(Target), "");
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckedOutput,
                         ::testing::Values(TDamage{"PictureBytesOfAnAvi", "AVI - Audio Video Interleave", "avi",
                                                   "VANTARO_DAMAGE_AT=100000", "The output holds "},
                                           TDamage{"PictureBytesOfAnMp4", "MP4 - MPEG4 Video", "mp4",
                                                   "VANTARO_DAMAGE_AT=100000", "The output could not be decoded at 0:"},
                                           TDamage{"IndexOfAnMp4", "MP4 - MPEG4 Video", "mp4",
                                                   "VANTARO_DAMAGE_TAG=moov", "The output holds 0 of 50 pictures"},
                                           TDamage{"IndexOfAnAvi", "AVI - Audio Video Interleave", "avi",
                                                   "VANTARO_DAMAGE_TAG=idx1", "The output could not be decoded at 0:"},
                                           TDamage{"PictureBytesOfAnH264Mp4", "MP4 - H.264 + AAC", "mp4",
                                                   "VANTARO_DAMAGE_AT=100000",
                                                   "The output could not be decoded at 0:"}),
                         [](const auto& Info) { return std::string(Info.param.What); });

// --no-check places what was written, damaged or not, as a conversion without the check did.
TEST(CheckedOutputRules, NoCheckPlacesADamagedOutput) {
  TTempDir Dir;
  const std::string Input = GeneratedClip640x480();
  const std::string Output = Dir.File(fs::path(Input).stem().string() + ".mp4");
  const TCommandResult Run = RunCommand("env VANTARO_DAMAGE_AT=100000 LD_PRELOAD=" + ShellQuoted(DAMAGE_WRITES) + " " +
                                        Cli + " --profile 'MP4 - MPEG4 Video' --no-check --out " +
                                        ShellQuoted(Dir.Path().string()) + " " + ShellQuoted(Input) + " 2>/dev/null");
  EXPECT_EQ(Run.ExitStatus, 0);
  EXPECT_EQ(Run.Output, Input + "\tDone\t" + Output + "\n");
  EXPECT_NE(DecodeErrors(Output), "");
}

// The Flash writer drops the sound that outlasts the last picture (the real sample's sound is 1.3 s
// longer than its pictures): a header says nothing of it, the decoded samples do.
TEST(CheckedOutputRules, AFlashFileThatLostItsSoundFails) {
  TTempDir Dir;
  const std::string Input = RealMedia("rv30-cook-176x144.rm");
  const TCommandResult Run = RunCommand(Cli + " --profile 'SWF - Flash Swf' --out " + ShellQuoted(Dir.Path().string()) +
                                        " " + ShellQuoted(Input) + " 2>/dev/null");
  EXPECT_EQ(Run.ExitStatus, 1);
  EXPECT_EQ(Run.Output, Input + "\tFail\tThe output holds 217,728 of 274,400 sound samples\n");
  EXPECT_EQ(LeftTemporaryFiles(Dir.Path()), "");
}

}  // namespace
