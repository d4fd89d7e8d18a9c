#pragma once
// Converting files through the main window's own queue: a profile of the catalogue, optional
// choices in its setting lists, the volume and the aspect, then the queue converts the files as the
// window would, Jobs rows at a time.

#include <string>
#include <utility>
#include <vector>

struct TProfileRequest {
  std::string Profile;  // a format list entry, or a beginning of exactly one
  std::string OutputFolder;
  bool Overwrite = false;
  int VolumePercent = 100;  // a label of the volume track bar: 0, 20, ... 200
  std::string Aspect = "Original";
  std::vector<std::pair<std::string, std::string>> Choices;  // setting list name, item text
  int Jobs = 1;
  std::vector<std::string> Files;  // files, or folders whose RealMedia files are all converted
  std::string FilesFrom;           // a list of files, one a line; "-" for standard input
  std::string KeepTreeRoot;        // outputs keep their folders below this one, under OutputFolder
  bool SkipExisting = false;       // a file whose output is already there is not converted again
  bool KeepTags = true;            // the inputs' titles, authors and the like go into the outputs
  bool Check = true;               // each output is decoded whole before it is put in place
  std::string Report;              // a file each finished file's record is appended to (JSON Lines)
  std::string Checksums;           // a file each output's sha256sum line is appended to
  bool DryRun = false;             // print each file's conversion command instead of converting
  bool Plan = false;               // print what each file would become instead of converting
  // The ShardIndex-th (from 1) of ShardCount disjoint parts of the files; 0 of 0: all of them.
  int ShardIndex = 0;
  int ShardCount = 0;
};

// The exit statuses of a profile run, as job schedulers read them (sysexits.h).
constexpr int ExitConverted = 0;  // every file converted or skipped
constexpr int ExitFailed = 1;     // some files cannot be converted: another try fails the same way
constexpr int ExitUsage = 2;      // the request makes no sense
constexpr int ExitTryAgain = 75;  // EX_TEMPFAIL: stopped by a signal, or a fault of this machine or
                                  // of the output folder (gone, full, read-only) that may pass

// Reads "--profile NAME --out DIR [--overwrite] [--volume PERCENT] [--aspect Original|4:3|16:9]
// [--set LIST=ITEM]... [--jobs N] [--files-from LIST] [--keep-tree ROOT] [--skip-existing] [--no-tags]
// [--no-check] [--report FILE] [--checksums FILE] [--dry-run] [--plan] [--shard K/N] [--] FILE..." ("--" ends the
// options: every word after it is a file) (Args start after "--profile"). Throws std::invalid_argument with the reason
// when they do not make a request.
TProfileRequest ReadProfileRequest(const std::vector<std::string>& Args);

// Converts every file of the request and prints one tab-separated line per file on standard
// output: the file, "Done" and the output path, "Fail" and the reason, "Skipped" and the output
// that already holds it, or "Abort" and the stopped output (or "not converted"). Ctrl-C, SIGTERM
// and SIGHUP stop the queue as the window's Stop does. Returns one of the Exit statuses above.
int ConvertWithProfile(const TProfileRequest& Request, bool Verbose);
