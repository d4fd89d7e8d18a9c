#pragma once
// Reading a finished file back as a player does: every packet of every picture and sound stream
// decoded, and what came out of it. A file that a header alone calls whole (its lengths stored at
// the start) can still stop decoding halfway or lose its sound early; only decoding shows that.

#include <atomic>
#include <cstdint>
#include <string>

struct TDecodedFile {
  bool Opened = false;   // the file opened as media, with a decoder for each of its streams
  bool Stopped = false;  // Stop was set before the end: the counts are of the part decoded
  std::string Error;     // the first fault met ("Invalid data found when processing input"), or empty
  int64_t ErrorAt = -1;  // where it was met, in microseconds from the file's start; -1 when unknown
  int64_t Pictures = 0;  // pictures decoded, over every picture stream
  int64_t Samples = 0;   // sound samples decoded (per channel), over every sound stream
  // How long the pictures and the sound last, in microseconds, taken from the decoded frames: for
  // pictures from the first one's start to the last one's end, for sound its samples over its rate
  // (the longest stream of each kind).
  int64_t PictureLength = 0;
  int64_t SoundLength = 0;
  // The packets were decoded as the engine wrote them, and the file read back holds the same.
  bool DecodedWhileWritten = false;
};

// Decodes all of Path on the calling thread. Faults do not stop it: it goes on to the end, so the
// counts say how much decodes, and Error keeps the first fault: a failed read or decode, or an error
// the libraries reported meanwhile (a decoder conceals damage and says so in its log; those
// messages reach the check where the component's log relay is the libraries' log callback, as in
// every program of Vantaro once its component loaded them).
// Stop, when given, is looked at between packets.
TDecodedFile DecodeWholeFile(const std::string& Path, const std::atomic<bool>* Stop = nullptr);

// The check of a finished output. With the Witness of its writing, the file is read back without
// decoding and its packets printed: where they are those the witness decoded, its figures are the
// file's (with the pictures' length from the file's own times). Where the file differs in any way,
// or no witness was kept, the file is decoded whole.
class TPacketWitness;
TDecodedFile CheckWrittenFile(const std::string& Path, TPacketWitness* Witness,
                              const std::atomic<bool>* Stop = nullptr);
