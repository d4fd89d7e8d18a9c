// The record of a profile run: --report appends one JSON object per file that ran, --checksums one
// sha256sum line per output, both as each file ends, so that a killed run keeps what it finished
// and sha256sum -c verifies the outputs later.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "FaultSupport.h"
#include "Interrupt.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string Cli = ShellQuoted(VANTARO_CLI);

std::vector<json> ReportLines(const std::string& Path) {
  std::vector<json> Lines;
  std::ifstream Report(Path);
  for (std::string Line; std::getline(Report, Line);) Lines.push_back(json::parse(Line));  // throws when broken
  return Lines;
}

// What sha256sum says of the file.
std::string Sha256sum(const std::string& Path) {
  return RunCommand("sha256sum " + ShellQuoted(Path) + " | cut -d' ' -f1 | tr -d '\\n'").Output;
}

bool IsIsoTime(const json& Value) {
  const std::string Text = Value.get<std::string>();
  return Text.size() == 24 && Text[4] == '-' && Text[10] == 'T' && Text.back() == 'Z';
}

TEST(RunRecordCommand, ReportAndChecksumsHoldEveryFileAndVerifyTheOutputs) {
  TTempDir Dir;
  const std::string Video = RealMedia("rv30-cook-176x144.rm"), Broken = RealMedia("headers-only.rm"),
                    Sound = RealMedia("cook-44k-a.rm");
  const std::string Report = Dir.File("run.jsonl"), Sums = Dir.File("SHA256SUMS");
  const std::string Command = Cli + " --profile 'MP4 - H.264' --out " + ShellQuoted(Dir.Path().string()) +
                              " --report " + ShellQuoted(Report) + " --checksums " + ShellQuoted(Sums) + " " +
                              ShellQuoted(Video) + " " + ShellQuoted(Broken) + " " + ShellQuoted(Sound) +
                              " 2>/dev/null";
  EXPECT_EQ(RunCommand(Command).ExitStatus, 1);  // the broken file
  // Again: two files skipped, their lines added to the same record.
  EXPECT_EQ(RunCommand(Command + " --skip-existing").ExitStatus, 1);

  std::vector<json> Lines = ReportLines(Report);
  ASSERT_EQ(Lines.size(), 6u);
  // Each run's lines come as its files end: the broken one's at once, the others' after their check.
  const std::vector<std::string> InputOrder = {Video, Broken, Sound};
  const auto ByInput = [&](const json& A, const json& B) {
    return std::find(InputOrder.begin(), InputOrder.end(), A["input"]["path"]) <
           std::find(InputOrder.begin(), InputOrder.end(), B["input"]["path"]);
  };
  std::sort(Lines.begin(), Lines.begin() + 3, ByInput);
  std::sort(Lines.begin() + 3, Lines.end(), ByInput);
  const std::vector<std::string> Results = {"Done", "Fail", "Done", "Skipped", "Fail", "Skipped"};
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const json& Line = Lines[I];
    SCOPED_TRACE(Line.dump());
    EXPECT_EQ(Line["result"], Results[I]);
    EXPECT_EQ(Line["profile"], "MP4 - H.264 + AAC, plays everywhere (*.mp4)");
    const std::string Input = Line["input"]["path"];
    EXPECT_EQ(Line["input"]["size"], fs::file_size(Input));
    EXPECT_EQ(Line["input"]["sha256"], Sha256sum(Input));
    EXPECT_TRUE(IsIsoTime(Line["started"]) && IsIsoTime(Line["ended"]));
    EXPECT_LE(Line["started"].get<std::string>(), Line["ended"].get<std::string>());
    EXPECT_TRUE(Line["warnings"].is_array());
    if (Results[I] == "Fail") {
      EXPECT_EQ(Input, Broken);
      EXPECT_EQ(Line["reason"], Broken + ": Error while parsing header");
      EXPECT_TRUE(Line["output"].is_null());
      EXPECT_TRUE(Line["input"]["media"].is_null());
      continue;
    }
    EXPECT_EQ(Line["reason"], "");
    const json& Output = Line["output"];
    const std::string Path = Output["path"];
    EXPECT_EQ(Output["size"], fs::file_size(Path));
    EXPECT_EQ(Output["sha256"], Sha256sum(Path));
    EXPECT_EQ(Output["media"]["audio"]["codec"], "aac");
    EXPECT_EQ(Line["input"]["media"]["audio"]["codec"], "cook");
    if (Input == Video) {
      EXPECT_EQ(Line["input"]["media"]["video"]["codec"], "rv30");
      EXPECT_EQ(Output["media"]["video"]["codec"], "h264");
      EXPECT_EQ(Output["media"]["video"]["width"], 176);
    }
    if (Results[I] == "Done") {
      EXPECT_EQ(Line["command"].get<std::string>().rfind("vantaro-cli -i " + Input + " ", 0), 0u);
      const json& Check = Line["check"];
      EXPECT_EQ(Check["error"], "");
      if (Input == Video) EXPECT_EQ(Check["pictures_decoded"], Check["pictures_written"]);
      if (Input == Sound) EXPECT_TRUE(Check["pictures_written"].is_null());
      EXPECT_NEAR(Check["samples_decoded"].get<double>(), Check["samples_written"].get<double>(), 2048);
      EXPECT_GT(Check["sound_length"].get<double>(), 6.0);
      EXPECT_EQ(Check["decoded_while_written"], true);
    } else {
      EXPECT_EQ(Line["command"], "");
      EXPECT_TRUE(Line["check"].is_null());
    }
  }

  // Two outputs, each listed by both runs; sha256sum verifies them, and finds one changed byte.
  EXPECT_EQ(Split(FileBytes(Sums), '\n').size(), 4u) << FileBytes(Sums);
  EXPECT_EQ(RunCommand("sha256sum --quiet -c " + ShellQuoted(Sums) + " 2>&1").ExitStatus, 0);
  const std::string Output = Lines[0]["output"]["path"];
  std::string Bytes = FileBytes(Output);
  Bytes[Bytes.size() / 2] ^= 1;
  WriteFile(Output, Bytes);
  const TCommandResult Changed = RunCommand("sha256sum --quiet -c " + ShellQuoted(Sums) + " 2>&1");
  EXPECT_EQ(Changed.ExitStatus, 1);
  EXPECT_NE(Changed.Output.find(Output + ": FAILED"), std::string::npos) << Changed.Output;
}

// Killed outright after two of five files: the record holds those two, whole, and nothing of the
// file it was converting.
TEST(RunRecordCommand, AKilledRunKeepsEveryFinishedLine) {
  TTempDir Dir;
  const std::string Report = Dir.File("run.jsonl");
  std::string Files = ShellQuoted(RealMedia("rv30-cook-176x144.rm")) + " " + ShellQuoted(RealMedia("cook-44k-a.rm"));
  for (const char* Name : {"long-1.rm", "long-2.rm", "long-3.rm"}) {
    fs::copy_file(LongVgaClip(), Dir.File(Name));
    Files += " " + ShellQuoted(Dir.File(Name));
  }
  const TCommandResult Run =
      RunCommand("(" + Cli + " --profile 'MP4 - H.264' --out " + ShellQuoted(Dir.Path().string()) + " --report " +
                 ShellQuoted(Report) + " " + Files + " >/dev/null 2>&1 & Pid=$!; for I in $(seq 600); do " +
                 "[ \"$(cat " + ShellQuoted(Report) + " 2>/dev/null | wc -l)\" -ge 2 ] && break; sleep 0.05; done; " +
                 "kill -KILL $Pid; wait $Pid; echo $?)");
  EXPECT_EQ(Run.Output, "137\n");
  const std::vector<json> Lines = ReportLines(Report);
  ASSERT_EQ(Lines.size(), 2u);
  for (const json& Line : Lines) EXPECT_EQ(Line["result"], "Done") << Line.dump();
  EXPECT_EQ(FileBytes(Report).back(), '\n');
}

}  // namespace
