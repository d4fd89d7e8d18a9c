#pragma once
// A file's own titles: what its container says of the work (title, author, copyright, comment,
// album, year, track, genre). The add-files run reads them with the probe; the queue hands them to
// every output of the row unless the user turned that off; the window shows the title and author.

#include <cstdint>
#include <string>

struct TAVFileInfo;
struct TOutputOptions;

struct TFileTags {
  // UTF-8, without blanks at either end; empty when the file has none.
  std::string Title, Author, Copyright, Comment, Album, Genre;
  int32_t Year = 0, Track = 0;  // 0 when the file has none

  bool Empty() const;
  bool operator==(const TFileTags&) const = default;
};

// The tags of the probe's record. Text that is not UTF-8 is read as Windows-1252, the 8-bit text of
// RealNetworks' encoders; a text of blanks only counts as none, and a year or track below 1 too.
TFileTags FileTagsOf(const TAVFileInfo& Info);

// Puts Tags into the output record's metadata fields, each cut to what the engine writes (511
// bytes, 31 for the genre) without splitting a letter. Fields of tags the file lacks stay empty.
void KeepFileTags(const TFileTags& Tags, TOutputOptions& Options);

// Text as UTF-8: itself when it is UTF-8 already, else its bytes read as Windows-1252.
std::string Utf8Text(const std::string& Text);
