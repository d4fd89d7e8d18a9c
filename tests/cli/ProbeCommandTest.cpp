#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"

namespace {

std::string Cli(const std::string& Arguments) { return ShellQuoted(VANTARO_CLI) + " " + Arguments; }

TEST(ProbeCommand, PrintsOneTabSeparatedLinePerFile) {
  const std::string Video = RealMedia("rv30-cook-176x144.rm"), Audio = RealMedia("cook-44k-event.rm"),
                    Header = RealMedia("header-only.ra");
  const TCommandResult Result =
      RunCommand(Cli("--probe " + ShellQuoted(Video) + " " + ShellQuoted(Audio) + " " + ShellQuoted(Header)));
  EXPECT_EQ(Result.ExitStatus, 0);
  const auto Lines = Split(Result.Output, '\n');
  ASSERT_EQ(Lines.size(), 3u) << Result.Output;
  EXPECT_EQ(Lines[0], Video + "\t176x144\t15\t00:00:06");
  EXPECT_EQ(Lines[1], Audio + "\t \t \t00:00:18");
  EXPECT_EQ(Lines[2], Header + "\t \t \tUnknown");
}

TEST(ProbeCommand, FailedFilesSayWhyAndSetTheExitStatus) {
  TTempDir Dir;
  const std::string Missing = Dir.File("gone.rm");
  const std::string Video = RealMedia("rv30-cook-176x144.rm"), Damaged = RealMedia("headers-only.rm");
  const TCommandResult Result = RunCommand(Cli("--probe " + ShellQuoted(Missing) + " " + ShellQuoted(Video) + " " +
                                               ShellQuoted(Damaged) + " " + "/proc/self/mem"));
  EXPECT_EQ(Result.ExitStatus, 1);
  const auto Lines = Split(Result.Output, '\n');
  ASSERT_EQ(Lines.size(), 4u) << Result.Output;
  EXPECT_EQ(Lines[0], Missing + "\tError\t" + Missing + ": no such file or directory");
  EXPECT_EQ(Lines[1], Video + "\t176x144\t15\t00:00:06");
  EXPECT_EQ(Lines[2], Damaged + "\tError\t" + Damaged + ": Error while parsing header");
  // The two-line message of a read error (nothing is mapped at the start of /proc/self/mem) is kept
  // on one line.
  EXPECT_EQ(Lines[3],
            "/proc/self/mem\tError\t/proc/self/mem: I/O error occurred Usually that means that input file "
            "is truncated and/or corrupted.");
}

// A picture this system cannot decode (the real RealVideo 3 sample made RealVideo 6): the probe
// gives its size and rate from the file's header and names it in a fifth field; converting it to a
// video format exits 1 with that reason and leaves no file.
TEST(ProbeCommand, NamesVideoTheLibrariesCannotDecode) {
  std::ifstream Sample(RealMedia("rv30-cook-176x144.rm"), std::ios::binary);
  std::string Bytes(std::istreambuf_iterator<char>(Sample), {});
  const std::size_t FourCC = Bytes.find("RV30");
  ASSERT_NE(FourCC, std::string::npos);
  const std::string Rv60 = BytesFixture("rv60-cook-176x144.rm", Bytes.replace(FourCC, 4, "RV60"));
  const std::string Reason = "RealVideo 6 (RV60): this system's codec libraries cannot decode it";

  const TCommandResult Probed = RunCommand(Cli("--probe " + ShellQuoted(Rv60)));
  EXPECT_EQ(Probed.ExitStatus, 0);
  EXPECT_EQ(Probed.Output, Rv60 + "\t176x144\t15\t00:00:06\t" + Reason + "\n");

  TTempDir Dir;
  const TCommandResult Converted =
      RunCommand(Cli("-i " + ShellQuoted(Rv60) + " " + ShellQuoted(Dir.File("out.avi")) + " 2>&1"));
  EXPECT_EQ(Converted.ExitStatus, 1);
  EXPECT_NE(Converted.Output.find(Reason), std::string::npos) << Converted.Output;
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out.avi")));
}

}  // namespace
