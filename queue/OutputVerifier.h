#pragma once
// Finished outputs read back before they count: each is decoded whole on a thread of its own, beside
// the next row's conversion, and only one that decodes as it was written is put in place. One that
// does not stays out of the way (an earlier file of that name is kept) and its row fails.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DecodeCheck.h"
#include "EngineRecords.h"
#include "FileList.h"
#include "OutputCheck.h"

// The start of the log line with the check's figures.
constexpr const char* CheckedLinePrefix = "Checked by decoding:";

// What a decoded output is worth: Reason names the first thing it lacks ("The output holds 1,210
// of 1,500 pictures"), empty when it holds what was written; Figures are the log line that says what
// was decoded against what was written.
struct TOutputVerdict {
  std::string Reason;
  std::string Figures;
  TOutputCheckFigures Numbers;  // the same for the run's record
  bool Passed() const { return Reason.empty(); }
};

// Judges Decoded against Written: every fault of decoding fails it, the pictures must all be
// there, and the sound within what its encoder adds (priming and a last frame filled up).
TOutputVerdict JudgeDecodedOutput(const TDecodedFile& Decoded, const std::vector<TWrittenStream>& Written);

// "1,500": a count as the row's messages write it.
std::string GroupedNumber(int64_t Value);

// The lengths of a decoded output, for the short-output rule.
TMediaLengths DecodedLengths(const TDecodedFile& Decoded);

// One finished output to check: the input it was made from, and the file.
struct TVerifyJob {
  uint64_t RowId = 0;
  std::string Input;
  std::shared_ptr<TFinishedOutput> Output;
};

// What became of it.
struct TVerifyResult {
  uint64_t RowId = 0;
  bool Cancelled = false;  // stopped before it was judged; the file was handled as a stopped run's
  TOutputVerdict Verdict;
  std::string Warning;                    // the short-output warning of a file that passed, or empty
  std::string Placed;                     // the name the file took; empty when it was not placed
  std::string PlaceError;                 // why a file that passed could not be placed
  std::string Note;                       // for the log: the file took another name than its own
  std::string InputSha256, OutputSha256;  // for the run's record, of a file that passed
};

// A thread that checks the outputs given to it one after another, in order. Done is called on that
// thread after each; it must not block on the caller's thread.
class TOutputVerifier {
 public:
  explicit TOutputVerifier(std::function<void(TVerifyResult)> Done);
  ~TOutputVerifier();  // cancels what is left and waits for the thread
  TOutputVerifier(const TOutputVerifier&) = delete;
  TOutputVerifier& operator=(const TOutputVerifier&) = delete;

  void Add(TVerifyJob Job);
  // The check under way and those waiting end at once, each with Cancelled: their files are put in
  // place only where no file has the name (as a stopped conversion's), and Done is still called.
  void CancelAll();

 private:
  struct TPending {
    TVerifyJob Job;
    bool Cancelled = false;
  };
  void Run();
  TVerifyResult Verify(TPending& Pending);

  std::function<void(TVerifyResult)> FDone;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TPending> FPending;
  bool FQuit = false;
  std::atomic<bool> FStopCurrent{false};  // the check under way ends as cancelled
  std::thread FThread;                    // last: started when the rest exists
};
