#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace {

// Runs vantaro-cli --check with Arguments; standard error is collected as the output.
TCommandResult Check(const std::string& Arguments) {
  return RunCommand(ShellQuoted(VANTARO_CLI) + " --check " + Arguments + " 2>&1");
}

TEST(CheckCommand, OpensEverythingThenLeavesNoEmptyOutput) {
  TTempDir Dir;
  const std::string Output = Dir.File("out.avi");
  const TCommandResult Result =
      Check("-i " + ShellQuoted(RealMedia("rv30-cook-176x144.rm")) +
            " -vcodec mpeg4 -b 1200000 -s 320x240 -acodec libmp3lame -ab 128000 -vn -sameq " + ShellQuoted(Output));
  EXPECT_EQ(Result.ExitStatus, 0);
  EXPECT_EQ(Result.Output, "OK\n");
  EXPECT_FALSE(std::filesystem::exists(Output));
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

TEST(CheckCommand, PrintsTheEnginesErrorAndFails) {
  TTempDir Dir;
  WriteFile(Dir.File("plain"), "x");
  const std::string Input = "-i " + ShellQuoted(RealMedia("rv30-cook-176x144.rm")) + " ";
  struct TCase {
    std::string Arguments, Message;
  };
  const TCase Cases[] = {
      {Input + "-s 641x480 " + ShellQuoted(Dir.File("a.avi")), "Frame size must be a multiple of 2"},
      {Input + "-threads 2 " + ShellQuoted(Dir.File("a.avi")), "TODO: option - threads"},
      {Input + ShellQuoted(Dir.File("movie.xyz")),
       "Unable to find a suitable output format for '" + Dir.File("movie.xyz") + "'"},
      {Input + ShellQuoted(Dir.File("missing/a.avi")), "Could not open '" + Dir.File("missing/a.avi") + "'"},
      {Input + ShellQuoted(Dir.File("plain/a.avi")), "Could not open '" + Dir.File("plain/a.avi") + "'"},
      {"-i " + ShellQuoted(Dir.File("gone.rm")) + " " + ShellQuoted(Dir.File("a.avi")),
       Dir.File("gone.rm") + ": no such file or directory"},
      {Input + "-croptop 144 " + ShellQuoted(Dir.File("a.avi")),
       "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
       "second."},
      {Input + "-vcodec nosuch " + ShellQuoted(Dir.File("a.avi")), "new_video_stream fail: Unknown encoder 'nosuch'"},
      {Input + "-s", "Missing argument for option 's'"},
      {Input, "Must supply at least one output file"},
      {ShellQuoted(Dir.File("a.avi")), "Must supply at least one input file"},
  };
  for (const TCase& Case : Cases) {
    const TCommandResult Result = Check(Case.Arguments);
    EXPECT_EQ(Result.ExitStatus, 1) << Case.Arguments;
    EXPECT_EQ(Result.Output, Case.Message + "\n") << Case.Arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a.avi")));
}

// Why an option failed is in what the engine logged for it (a hook module's loader, say): the
// check, a conversion and a task of several print those lines before the engine's message,
// --verbose or not, and nothing logged for the input before it.
TEST(CheckCommand, FailedOptionShowsWhatWasLoggedForIt) {
  TTempDir Dir;
  const std::string Missing = Dir.File("missing.so");
  const struct {
    std::string Module, Reason;
  } Modules[] = {
      {Missing, Missing + ": cannot open shared object file: No such file or directory"},
      {NO_PROCESS_HOOK, "Failed to find Process entrypoint in " NO_PROCESS_HOOK},
  };
  const struct {
    std::string Command, Prefix;  // the command, and what starts each of its lines
  } Commands[] = {{" --check", ""}, {"", ""}, {" --jobs 1", "[0] "}};
  for (const auto& Command : Commands)
    for (const auto& Module : Modules) {
      const TCommandResult Result = RunCommand(
          ShellQuoted(VANTARO_CLI) + Command.Command + " -i " + ShellQuoted(RealMedia("rv30-cook-176x144.rm")) +
          " -vhook " + ShellQuoted(Module.Module) + " " + ShellQuoted(Dir.File("a.avi")) + " 2>&1");
      EXPECT_EQ(Result.ExitStatus, 1) << Command.Command << " " << Module.Module;
      EXPECT_EQ(Result.Output, Command.Prefix + Module.Reason + "\n" + Command.Prefix +
                                   "Failed to add video hook function: " + Module.Module + "\n")
          << Command.Command;
    }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("a.avi")));
}

// The usage text names every command, and an option that is none of them is a usage error.
TEST(CliHelp, NamesEveryCommand) {
  const TCommandResult Help = RunCommand(ShellQuoted(VANTARO_CLI) + " --help");
  EXPECT_EQ(Help.ExitStatus, 0);
  for (const char* Command :
       {"--probe FILE...", "--list-profiles", "--check", "-i INPUT", "--jobs N", "--profile NAME"})
    EXPECT_NE(Help.Output.find(Command), std::string::npos) << Command;
  EXPECT_EQ(RunCommand(ShellQuoted(VANTARO_CLI) + " --no-such-option 2>/dev/null").ExitStatus, 2);
}

}  // namespace
