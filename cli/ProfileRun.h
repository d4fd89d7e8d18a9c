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
  bool DryRun = false;             // print each file's conversion command instead of converting
};

// Reads "--profile NAME --out DIR [--overwrite] [--volume PERCENT] [--aspect Original|4:3|16:9]
// [--set LIST=ITEM]... [--jobs N] [--files-from LIST] [--keep-tree ROOT] [--skip-existing] [--no-tags]
// [--dry-run] [--] FILE..." ("--" ends the options: every word after it is a file)
// (Args start after "--profile"). Throws std::invalid_argument with the reason when they do not
// make a request.
TProfileRequest ReadProfileRequest(const std::vector<std::string>& Args);

// Converts every file of the request and prints one tab-separated line per file on standard
// output: the file, "Done" and the output path, "Fail" and the reason, "Skipped" and the output
// that already holds it, or "Abort" and the stopped output (or "not converted"). Ctrl-C, SIGTERM
// and SIGHUP stop the queue as the window's Stop does. Returns 0 when every file was done or
// skipped, 1 otherwise, 2 when the request names no such profile, list, item or folder, 128 + the
// signal's number after a signal.
int ConvertWithProfile(const TProfileRequest& Request, bool Verbose);
