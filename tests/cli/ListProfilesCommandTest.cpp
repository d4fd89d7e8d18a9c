/*
 * Checks that --list-profiles prints 49 lines in a fixed order, with five separator lines of 14
 * spaces and 41 dashes at fixed places among the format names.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

namespace {

std::string Cli(const std::string& Arguments) { return std::string("'") + VANTARO_CLI + "' " + Arguments; }

TEST(ListProfilesCommand, PrintsTheFormatListAsTheWindowShowsIt) {
  const TCommandResult Result = RunCommand(Cli("--list-profiles"));
  EXPECT_EQ(Result.ExitStatus, 0);
  const auto Lines = Split(Result.Output, '\n');
  ASSERT_EQ(Lines.size(), 49u) << Result.Output;
  EXPECT_EQ(Lines[0], "AVI - Audio Video Interleave (*.avi)");
  EXPECT_EQ(Lines[15], "3GP - Mobile Video Format (*.3gp)");
  EXPECT_EQ(Lines[42], "PSP Video (*.mp4)");
  EXPECT_EQ(Lines[44], "MP4 - H.264 + AAC, plays everywhere (*.mp4)");
  EXPECT_EQ(Lines[48], "Opus Audio (*.opus)");
  const std::string Separator = std::string(14, ' ') + std::string(41, '-');
  // The separators must be at exactly these indices, and the count below makes sure no other line
  // matches them.
  for (std::size_t Index : {14u, 17u, 27u, 34u, 43u}) EXPECT_EQ(Lines[Index], Separator) << Index;
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Separator), 5);
}

}  // namespace
