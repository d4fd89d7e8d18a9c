#pragma once
// The record of a run, what is left behind to prove what it did: for each file that ran, what it
// was, what became of it, with which settings, and the checksums of both; written as JSON Lines
// (one object a line, lines of several runs or machines simply concatenated) or CSV, and as a
// checksum list in the format of `sha256sum`, which `sha256sum -c` verifies later.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FileList.h"

// What a media file holds, as a probe of the libraries reads it.
struct TMediaDescription {
  bool Opened = false;
  std::string Format;      // the container, as the libraries name it ("rm", "mov,mp4,m4a,3gp,3g2,mj2")
  int64_t Duration = 0;    // microseconds, 0 when unknown
  std::string VideoCodec;  // of the first picture stream, empty when there is none
  int Width = 0, Height = 0;
  std::string FrameRate;   // "15", "30000/1001"; empty when unknown
  std::string AudioCodec;  // of the first sound stream, empty when there is none
  int SampleRate = 0, Channels = 0;
  std::map<std::string, std::string> Tags;  // the container's own
};
TMediaDescription DescribeMedia(const std::string& Path);

// One file of a run.
struct TRunRecord {
  std::string Input;
  int64_t InputSize = -1;  // bytes; -1 when the file cannot be read
  std::string InputSha256;
  TMediaDescription InputMedia;
  std::string Output;  // empty when the row left no output
  int64_t OutputSize = -1;
  std::string OutputSha256;
  TMediaDescription OutputMedia;
  std::string Profile;             // the output format's name, as the format list shows it
  std::string Command;             // the engine command, as --dry-run prints it
  int64_t Started = 0, Ended = 0;  // microseconds since 1970; 0 unknown
  std::string Result;              // "Done", "Fail", "Skipped", "Abort"
  std::string Reason;              // why it failed
  std::vector<std::string> Warnings;
  TOutputCheckFigures Check;
};

// The record of Row as it ended in a run with Profile. The checksums the row carries are taken as
// they are; those it lacks are computed here, reading the files (a skipped row's, one converted
// without the check).
TRunRecord MakeRunRecord(const TFileRow& Row, const std::string& Profile);

// The vantaro-cli command that converts Input's row as the queue does, into Output: the same engine
// options, without the queue's temporary file, check and progress (what --dry-run prints).
struct TInputOptions;
struct TOutputOptions;
std::string EngineCommandLine(const TInputOptions& Input, const TOutputOptions& Output, const std::string& OutputFile);

// A word as the shell reads it back: plain when it holds only safe characters, else in single quotes.
std::string ShellWord(const std::string& Word);

// "2026-12-14T21:07:17.250Z"; empty for 0.
std::string IsoTime(int64_t MicrosecondsSince1970);

// The SHA-256 of the file's bytes in lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::string& Path);

// One JSON object on one line, with its line break.
std::string RecordJsonLine(const TRunRecord& Record);
// The CSV header line and one record's line (RFC 4180: fields quoted where they need it), each
// with its line break.
std::string RecordCsvHeader();
std::string RecordCsvLine(const TRunRecord& Record);
// The `sha256sum` line of a file ("HASH  PATH"), empty when it has no checksum. PathShown is the
// name the line gives the file (the full path, or the name within the list's own folder).
std::string ChecksumLine(const std::string& Sha256, const std::string& PathShown);
// The same for the record's output, when its row ended with one that counts ("Done", "Skipped").
std::string OutputChecksumLine(const TRunRecord& Record, const std::string& PathShown);

// Appends Text to the file at Path in one write (created when missing): lines of runs on several
// machines into one file on a shared folder do not interleave, and what was written before a kill
// stays. False with the reason in Error.
bool AppendToFile(const std::string& Path, const std::string& Text, std::string& Error);
