// vantaro-cli: the headless front end of Vantaro.

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AVLibraries.h"
#include "AVProbe.h"
#include "Convert.h"
#include "Jobs.h"
#include "ProfileRun.h"
#include "FFmpeg.h"
#include "NumberFormat.h"
#include "OptionValues.h"
#include "PlainSettingList.h"
#include "ProfileChooser.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Printed to standard output for --help and -h, and to standard error, with status 2, when the
// words make no request; a --profile parse error prints its reason, a blank line and then this
// text.
const char* const HelpText =
    "Usage: vantaro-cli --probe [--verbose] FILE...\n"
    "       vantaro-cli --list-profiles\n"
    "       vantaro-cli [--verbose] [-NAME [VALUE]] -i INPUT [-NAME [VALUE]] OUTPUT...\n"
    "       vantaro-cli --check [--verbose] [-NAME [VALUE]] [-i INPUT] OUTPUT...\n"
    "       vantaro-cli --jobs N [--verbose] TASK...\n"
    "       vantaro-cli --profile NAME --out DIR [--overwrite] [--volume PERCENT]\n"
    "                   [--aspect Original|4:3|16:9] [--set LIST=ITEM]... [--jobs N]\n"
    "                   [--files-from LIST] [--keep-tree ROOT] [--skip-existing]\n"
    "                   [--no-tags] [--no-check] [--report FILE] [--checksums FILE]\n"
    "                   [--dry-run] [--plan] [--shard K/N] [--] FILE...\n"
    "       vantaro-cli --help\n"
    "       vantaro-cli --version\n"
    "\n"
    "Vantaro converts RealMedia files (.rm, .rmvb, .ram, .ra) to other formats.\n"
    "\n"
    "  --probe FILE...  for each file print one tab-separated line: the path, the video\n"
    "                   size, the frame rate and the duration as the file list shows\n"
    "                   them, or the path, \"Error\" and the reason the file could not be\n"
    "                   opened. A fifth field after the duration names a picture or\n"
    "                   sound codec that cannot be decoded here (a conversion that\n"
    "                   needs it fails). Exit status 0 when every file opened, 1\n"
    "                   otherwise.\n"
    "  --list-profiles  print the output formats one a line, as the window's format list\n"
    "                   shows them, the separator lines between the groups included.\n"
    "  --check ARGS     read ARGS from left to right as the engine reads its options:\n"
    "                   -i INPUT opens an input file, -NAME VALUE gives the option\n"
    "                   NAME (switches such as -vn or -sameq take no value), and any\n"
    "                   other word is an output file to create. Once every file is\n"
    "                   open it removes the still empty outputs and prints \"OK\"\n"
    "                   (exit status 0); otherwise it prints the engine's error on\n"
    "                   standard error (exit status 1), after what the libraries\n"
    "                   logged as errors for the failing argument. Nothing is converted.\n"
    "  -i INPUT ... OUTPUT\n"
    "                   convert: the same arguments as --check, then the conversion runs\n"
    "                   with its progress on standard error. Exit status 0 when it\n"
    "                   finished, 1 with the reason on standard error when it failed,\n"
    "                   128 + the signal's number when Ctrl-C (130), SIGTERM (143)\n"
    "                   or SIGHUP (129) stopped it (the output is still completed).\n"
    "                   -n before OUTPUT keeps a file that takes its name while it is\n"
    "                   written: the output then goes under OUTPUT-1, -2 ...\n"
    "  --jobs N TASK... convert several files, N at a time, each in a process of its\n"
    "                   own, so that one that crashes (a frame-hook module) ends alone\n"
    "                   (N of 0 or less: one at a time on the main thread of this\n"
    "                   process). Each TASK is one conversion written\n"
    "                   as above: [-NAME [VALUE]] -i INPUT [-NAME [VALUE]] OUTPUT. Every\n"
    "                   task's progress goes to standard error prefixed with [index],\n"
    "                   its result to standard output (Done, Abort or Fail: reason).\n"
    "                   Exit status 0 when every task finished, 1 when one could not be\n"
    "                   set up (nothing is converted then; the reason, with what the\n"
    "                   libraries logged as errors for it, on standard error) or\n"
    "                   failed, 128 + the signal's number after Ctrl-C, SIGTERM or\n"
    "                   SIGHUP (every task still says how it ended).\n"
    "  --profile NAME   convert FILEs the way the window does with the output format or\n"
    "                   device profile NAME (as --list-profiles prints it, or the start\n"
    "                   of exactly one), its default settings changed by --set, for\n"
    "                   example --set \"VideoSize=320 x 240 \". Outputs go to --out DIR,\n"
    "                   named after the inputs (\"-1\", \"-2\" ... added unless\n"
    "                   --overwrite). --volume is a label of the volume slider (100),\n"
    "                   --aspect Original keeps the source's shape, --jobs N converts N\n"
    "                   at a time. A FILE that is a folder stands for the RealMedia\n"
    "                   files in its tree; --files-from LIST adds the files listed one\n"
    "                   a line (- reads standard input); --keep-tree ROOT puts each\n"
    "                   output in its source's folder below ROOT, under DIR;\n"
    "                   --skip-existing passes over a file whose output is there\n"
    "                   and holds the whole FILE; an output cut short (a stopped\n"
    "                   run's) is converted again and replaced.\n"
    "                   Each output keeps its file's own title, author, copyright\n"
    "                   and comment (and album, year, track and genre) as far as\n"
    "                   its container holds them; --no-tags leaves them out.\n"
    "                   Each output is checked before it takes its name: it is\n"
    "                   decoded whole, and must decode without an error and hold\n"
    "                   every picture and (within one frame) every sound sample\n"
    "                   that was written into it. One that does not is removed, an\n"
    "                   earlier file of its name stays, and its line says Fail with\n"
    "                   what was wrong (\"The output holds 1,210 of 1,500 pictures\");\n"
    "                   --verbose also prints what the check decoded. --no-check\n"
    "                   puts outputs in place unchecked.\n"
    "                   --report FILE appends to FILE one JSON object a line for\n"
    "                   each file that ran, as soon as it ends: the input's path,\n"
    "                   size, SHA-256 and what it holds (container, codecs, picture\n"
    "                   size, rate, channels, length, tags); the same of the output;\n"
    "                   the profile and the engine command (as --dry-run prints it);\n"
    "                   start and end time; the result, reason and warnings; and\n"
    "                   what the check decoded against what was written. Lines of\n"
    "                   several runs or machines can be joined into one record.\n"
    "                   --checksums FILE appends a sha256sum line for each output\n"
    "                   done or skipped, so that sha256sum -c FILE verifies them later.\n"
    "                   A run that cannot write them exits with 75.\n"
    "                   --dry-run converts nothing and prints for each FILE the\n"
    "                   vantaro-cli command with the engine options that convert it;\n"
    "                   --plan converts nothing and prints for each FILE a line:\n"
    "                   FILE, Skipped and the output that holds it, or Pending and\n"
    "                   the name its output would take. --shard K/N takes the K-th\n"
    "                   (1 to N) of N parts of the FILEs, each listed file once: the\n"
    "                   parts follow from each file's absolute path alone, so N\n"
    "                   machines given the same list share it out between them.\n"
    "                   After --, every word is a FILE, also one named like an option.\n"
    "                   One tab-separated line per file: FILE, Done and the output,\n"
    "                   Fail and the reason, Skipped and the output, or Abort and\n"
    "                   the stopped output (or \"not converted\"). A fourth field\n"
    "                   after a Done output says when it is more than 2 s and 5 %\n"
    "                   shorter than the FILE (cut or damaged). Exit status 0 when\n"
    "                   every file was done or skipped; 1 when a file failed for\n"
    "                   itself (damaged, not media) and would fail again; 75 when\n"
    "                   Ctrl-C, SIGTERM or SIGHUP stopped the run (the running files\n"
    "                   still end with a playable output, and every file gets its\n"
    "                   line) or a file failed for a fault that may pass (the output\n"
    "                   folder missing or not writable, the disk full): run it again;\n"
    "                   2 when the request is wrong.\n"
    "  --verbose        show the codec libraries' own messages on standard error.\n"
    "  --help           show this text.\n"
    "  --version        show the program's version.\n";

// The user's decimal separator, read once from the environment's locale. Numbers are always
// parsed and printed by the libraries in the C locale, so LC_NUMERIC itself is left at "C".
void ReadDecimalSeparator() {
  // An empty name takes LC_NUMERIC from the environment; on a null result the separator stays as
  // it was and only the reset below runs. A de_DE locale, for example, gives ",", which is passed
  // on.
  if (std::setlocale(LC_NUMERIC, "")) {
    const char* Point = std::localeconv()->decimal_point;
    // Only a separator of exactly one byte is taken (Point[1] must be the terminator); an empty or
    // multi-byte decimal_point leaves the separator unchanged.
    if (Point && Point[0] && !Point[1]) SetDecimalSeparator(Point[0]);
  }
  // Runs whether or not the environment's locale was accepted, so every later number is parsed and
  // printed with "." whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
}

// One output line per file, so the library's CR LF line breaks become spaces.
std::string OneLine(std::string Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // A CR directly before an LF is skipped, so the pair yields one space: "a\r\nb" gives "a b",
    // not "a  b".
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    // Tabs become spaces too, because the output lines are tab-separated and a tab inside a field
    // would shift the fields after it.
    Out += (Text[I] == '\n' || Text[I] == '\r' || Text[I] == '\t') ? ' ' : Text[I];
  }
  return Out;
}

// One TAVProbe serves every file in turn, each closed after it is printed. A file that cannot be
// opened sets the status to 1, but the remaining files are still probed, so the result is 0 only
// when every file opened.
int Probe(const std::vector<std::string>& Files) {
  TAVProbe Probe;
  int Status = 0;
  for (const std::string& File : Files) {
    if (Probe.LoadFile(File)) {
      // A fifth field names what cannot be decoded here.
      const std::string Undecodable = Probe.UndecodableText();
      // The fifth field appears only when UndecodableText is non-empty, and it goes through
      // OneLine so that a reason spread over several lines still keeps each file to one line.
      std::printf("%s\t%s\t%s\t%s%s\n", File.c_str(), Probe.VideoSizeText().c_str(), Probe.FrameRateText().c_str(),
                  Probe.DurationText().c_str(), Undecodable.empty() ? "" : ("\t" + OneLine(Undecodable)).c_str());
      Probe.CloseFile();
    } else {
      // The failure line has three fields, "Error" standing where the video size would be, so a
      // reader can tell the two kinds of line apart by the second field.
      std::printf("%s\tError\t%s\n", File.c_str(), OneLine(Probe.LastError).c_str());
      Status = 1;
    }
    // Flushed after each file so that each line reaches a pipe or file as soon as its file is
    // done, not only when the program exits.
    std::fflush(stdout);
  }
  return Status;
}

// The format list exactly as the window fills it.
int ListProfiles() {
  // The lists are filled by the same chooser code the window uses, so the names printed here are
  // the ones --profile matches against, the separator lines included; the result is always 0.
  TPlainProfileLists Lists;
  TProfileChooser Chooser(Lists.Lists());
  // Must come before Items(): the format list is empty until the chooser fills it.
  Chooser.FillComboOutputFormat();
  for (const std::string& Text : Lists.ComboOutputFormat.Items()) std::printf("%s\n", Text.c_str());
  return 0;
}

// Gives Args to a fresh engine, left to right; the first failure ends the check.
int Check(const std::vector<std::string>& Args, bool Verbose) {
  // A fresh engine is reset before any argument is given to it; the log handler is installed only
  // with --verbose, each message flattened by PlainLines.
  TCustomFFmpeg Engine;
  Engine.ResetEngine();
  if (Verbose)
    Engine.LogHandler = [](TCustomFFmpeg*, int32_t, const std::string& Text) {
      std::fprintf(stderr, "%s\n", PlainLines(Text).c_str());
    };
  // The arguments are applied left to right and the first one that fails ends the check with
  // status 1; nothing after it is tried.
  if (!ApplyCommandLineOrSay(Engine, Args)) return 1;
  // Reached only when every argument was accepted; "OK" is printed only after the engine is
  // cleared.
  Engine.ClearEngine();
  std::puts("OK");
  return 0;
}

// SVT-AV1 writes its information lines (its version, the machine's cores, its settings) straight to
// standard error, past the libraries' log; like the other libraries' messages they show only with
// --verbose. Its own variable keeps it to errors, unless the user set it.
void KeepEncoderLibrariesQuiet(bool Verbose) {
  // The third argument 0 leaves a value the user already gave SVT_LOG untouched; with --verbose
  // nothing is set, so the encoder keeps its own default.
  if (!Verbose) setenv("SVT_LOG", "1", 0);
}

}  // namespace

// The mode is chosen from the first word after any leading --verbose words: --jobs, then
// --profile, then --check or an engine line; only otherwise are the words read as probe, list,
// help and version options in any order.
int main(int argc, char** argv) {
  ReadDecimalSeparator();
  std::vector<std::string> Args(argv + 1, argv + argc);
  bool ProbeMode = false, Verbose = false;

  // --check and a plain engine command line hand everything after them to the engine, so they are
  // recognised before the probe's words.
  std::size_t First = 0;
  while (First < Args.size() && Args[First] == "--verbose") ++First;
  if (First < Args.size() && Args[First] == "--jobs") {
    // A --verbose before the mode word counts as verbose. For "--verbose --jobs 4 a.rm out.mkv",
    // First is 1, so Verbose is true, N is 4 and the tasks start at the fourth word.
    Verbose = First > 0;
    int64_t ThreadCount = 0;
    // N must be an integer from -64 to 64; a missing or out-of-range value prints the help on
    // standard error and exits with 2 before any task is read.
    if (First + 1 >= Args.size() || !TextToInteger(Args[First + 1], -64, 64, ThreadCount)) {
      std::fputs(HelpText, stderr);
      return 2;
    }
    First += 2;
    // Further --verbose words may follow N; they are consumed here so that they do not reach the
    // task list.
    while (First < Args.size() && Args[First] == "--verbose") {
      Verbose = true;
      ++First;
    }
    KeepEncoderLibrariesQuiet(Verbose);
    return ConvertJobs(static_cast<int>(ThreadCount),
                       std::vector<std::string>(Args.begin() + static_cast<std::ptrdiff_t>(First), Args.end()),
                       Verbose);
  }
  if (First < Args.size() && Args[First] == "--profile") {
    // Only --verbose words before --profile set Verbose here; every word after --profile goes to
    // ReadProfileRequest as it stands.
    Verbose = First > 0;
    TProfileRequest Request;
    try {
      Request = ReadProfileRequest(
          std::vector<std::string>(Args.begin() + static_cast<std::ptrdiff_t>(First) + 1, Args.end()));
    } catch (const std::invalid_argument& Error) {
      std::fprintf(stderr, "%s\n\n%s", Error.what(), HelpText);
      // A request that cannot be read exits with 2 (ExitUsage), the same status the profile run
      // uses for a request it cannot carry out.
      return ExitUsage;
    }
    KeepEncoderLibrariesQuiet(Verbose);
    return ConvertWithProfile(Request, Verbose);
  }
  const bool CheckOnly = First < Args.size() && Args[First] == "--check";
  // An engine line starts with a single dash and at least one more character, such as "-i" or
  // "-y"; "--anything" and a lone "-" do not qualify.
  const bool EngineLine =
      First < Args.size() && Args[First].size() > 1 && Args[First][0] == '-' && Args[First][1] != '-';
  if (CheckOnly || EngineLine) {
    Verbose = First > 0;
    // The --check word itself is dropped, and any --verbose right after it is consumed, so that
    // the engine receives only its own arguments.
    if (CheckOnly) ++First;
    while (First < Args.size() && Args[First] == "--verbose") {
      Verbose = true;
      ++First;
    }
    // The codec libraries are loaded before the engine is built; if they cannot be, the reason is
    // printed and the status is 1 for both converting and checking.
    if (!LoadAVLibraries()) {
      std::fprintf(stderr, "%s\n", AVLibrariesError().c_str());
      return 1;
    }
    const std::vector<std::string> EngineArgs(Args.begin() + static_cast<std::ptrdiff_t>(First), Args.end());
    KeepEncoderLibrariesQuiet(Verbose);
    // A plain engine line converts at once; only the check path calls CollectLibraryLines before
    // handing the arguments to the engine.
    if (!CheckOnly) return Convert(EngineArgs, Verbose);
    CollectLibraryLines(Verbose);
    return Check(EngineArgs, Verbose);
  }

  // From here every word is read in order, and the first --help, -h, --version or --list-profiles
  // returns at once, so the words after it are never looked at. Any other word, including an
  // unknown option, is taken as a file.
  std::vector<std::string> Files;
  for (const std::string& Arg : Args) {
    if (Arg == "--help" || Arg == "-h") {
      std::fputs(HelpText, stdout);
      return 0;
    } else if (Arg == "--version") {
      std::printf("vantaro-cli %s\n", VANTARO_VERSION);
      return 0;
    } else if (Arg == "--list-profiles") {
      return ListProfiles();
    } else if (Arg == "--probe") {
      ProbeMode = true;
    } else if (Arg == "--verbose") {
      Verbose = true;
    } else {
      Files.push_back(Arg);
    }
  }
  // Files given without --probe, or --probe given with no files, make no request: the help goes to
  // standard error and the status is 2.
  if (!ProbeMode || Files.empty()) {
    std::fputs(HelpText, stderr);
    return 2;
  }

  if (!LoadAVLibraries()) {
    std::fprintf(stderr, "%s\n", AVLibrariesError().c_str());
    return 1;
  }
  // The libraries' messages are shown from the info level up with --verbose and not at all
  // otherwise; RefreshAVLibraryLogThreshold is called after the level changes.
  av_log_set_level(Verbose ? AV_LOG_INFO : AV_LOG_QUIET);
  RefreshAVLibraryLogThreshold();
  return Probe(Files);
}
