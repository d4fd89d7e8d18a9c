/*
 * Checks finished outputs on a worker thread before they are put in place. Add queues jobs under
 * FLock, and Run takes them one at a time into Verify. Verify decodes the temporary output with
 * CheckWrittenFile while another thread takes checksums of both files. JudgeDecodedOutput then
 * compares the decoded counts with the streams recorded as written. A passing file is placed by
 * its placement rule, a failing one is discarded, and a cancelled one is placed only where no file
 * has the name; FStopCurrent, polled inside the decoding, lets CancelAll and the destructor stop
 * the check under way.
 */
#include "OutputVerifier.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <tuple>
#include <system_error>
#include <utility>

#include "RunRecord.h"
#include "WorkerThread.h"

std::string GroupedNumber(int64_t Value) {
  std::string Digits = std::to_string(Value < 0 ? -Value : Value);
  // Commas go in from the right every three digits: "1234567" gets one at index 4, then one at
  // index 1, giving 1,234,567.
  for (std::size_t At = Digits.size() > 3 ? Digits.size() - 3 : 0; At > 0; At = At > 3 ? At - 3 : 0)
    Digits.insert(At, ",");
  return Value < 0 ? "-" + Digits : Digits;
}

TMediaLengths DecodedLengths(const TDecodedFile& Decoded) {
  TMediaLengths Lengths;
  Lengths.Opened = Decoded.Opened;
  Lengths.Video = Decoded.PictureLength;
  Lengths.Audio = Decoded.SoundLength;
  // Whole is the longer of the picture and sound lengths, standing in for the container's
  // duration.
  Lengths.Whole = std::max(Decoded.PictureLength, Decoded.SoundLength);
  return Lengths;
}

TOutputVerdict JudgeDecodedOutput(const TDecodedFile& Decoded, const std::vector<TWrittenStream>& Written) {
  int64_t Pictures = 0, Samples = 0, Slack = 0;
  bool HasPictures = false, HasSound = false, SamplesKnown = true;
  for (const TWrittenStream& Stream : Written) {
    if (Stream.Type == AVMEDIA_TYPE_VIDEO) {
      HasPictures = true;
      Pictures += Stream.Packets;
    } else if (Stream.Type == AVMEDIA_TYPE_AUDIO) {
      HasSound = true;
      if (Stream.Samples < 0) {
        SamplesKnown = false;  // copied packets: their samples were never counted
        continue;
      }
      Samples += Stream.Samples;
      // A decoder gives back the encoder's priming where the file does not say to drop it, and the
      // last frame filled up to a whole frame.
      Slack += std::max(0, Stream.Padding) + std::max(0, Stream.FrameSamples);
    }
  }

  TOutputVerdict Verdict;
  TOutputCheckFigures& Numbers = Verdict.Numbers;
  Numbers.Done = true;
  Numbers.PicturesDecoded = Decoded.Pictures;
  // -1 marks a stream kind that was not written, or sound whose written samples are unknown.
  Numbers.PicturesWritten = HasPictures ? Pictures : -1;
  Numbers.SamplesDecoded = Decoded.Samples;
  Numbers.SamplesWritten = HasSound && SamplesKnown ? Samples : -1;
  Numbers.PictureLength = Decoded.PictureLength;
  Numbers.SoundLength = Decoded.SoundLength;
  Numbers.Error = Decoded.Opened ? Decoded.Error : "the output did not open";
  Numbers.WhileWritten = Decoded.DecodedWhileWritten;
  if (!Decoded.Opened) {
    Verdict.Reason = "The output could not be read back as a media file";
    Verdict.Figures = std::string(CheckedLinePrefix) + " the output did not open";
    return Verdict;
  }
  std::string Figures = CheckedLinePrefix;
  if (HasPictures)
    Figures += " " + GroupedNumber(Decoded.Pictures) + " of " + GroupedNumber(Pictures) +
               " pictures written, lasting " + ClockText(Decoded.PictureLength) + ";";
  if (HasSound)
    Figures += " " + GroupedNumber(Decoded.Samples) + " sound samples" +
               (SamplesKnown ? " of " + GroupedNumber(Samples) + " written" : std::string()) + ", lasting " +
               ClockText(Decoded.SoundLength) + ";";
  Figures += Decoded.Error.empty() ? " no decoding errors" : " first error: " + Decoded.Error;
  if (Decoded.DecodedWhileWritten) Figures += " (decoded as it was written; the file holds the same packets)";
  Verdict.Figures = Figures;

  // Only the first failing rule gives the Reason: a decoding error, then a picture count that
  // differs at all, then a sample count off by more than Slack. For example, padding of 1,024 plus
  // frames of 1,024 samples lets a sample count 2,048 above or below the written count pass.
  if (!Decoded.Error.empty()) {
    Verdict.Reason = "The output could not be decoded" +
                     (Decoded.ErrorAt >= 0 ? " at " + ClockText(Decoded.ErrorAt) : std::string()) + ": " +
                     Decoded.Error;
  } else if (HasPictures && Decoded.Pictures != Pictures) {
    Verdict.Reason =
        "The output holds " + GroupedNumber(Decoded.Pictures) + " of " + GroupedNumber(Pictures) + " pictures";
  } else if (HasSound && SamplesKnown && std::llabs(Decoded.Samples - Samples) > Slack) {
    Verdict.Reason =
        "The output holds " + GroupedNumber(Decoded.Samples) + " of " + GroupedNumber(Samples) + " sound samples";
  }
  return Verdict;
}

TOutputVerifier::TOutputVerifier(std::function<void(TVerifyResult)> Done)
    : FDone(std::move(Done)), FThread([this] { Run(); }) {}

TOutputVerifier::~TOutputVerifier() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQuit = true;
    // Jobs marked cancelled are still taken by Run, which returns only once FPending is empty, so
    // Done is called for each of them.
    for (TPending& Pending : FPending) Pending.Cancelled = true;
    FStopCurrent = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TOutputVerifier::Add(TVerifyJob Job) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FPending.push_back({std::move(Job), false});
  }
  FWake.notify_all();
}

void TOutputVerifier::CancelAll() {
  std::lock_guard<std::mutex> Guard(FLock);
  for (TPending& Pending : FPending) Pending.Cancelled = true;
  // CancelAll does not notify FWake: the waiting jobs keep their place and end as cancelled when
  // Run reaches them.
  FStopCurrent = true;
}

void TOutputVerifier::Run() {
  SetCurrentThreadName("vantaro-check");
  for (;;) {
    TPending Pending;
    {
      std::unique_lock<std::mutex> Guard(FLock);
      FWake.wait(Guard, [this] { return FQuit || !FPending.empty(); });
      if (FPending.empty()) return;
      Pending = std::move(FPending.front());
      FPending.pop_front();
      // Set per job, so a stop meant for an earlier check does not carry over unless this job was
      // cancelled too.
      FStopCurrent = Pending.Cancelled;
    }
    // Verify and Done run outside the lock, so Add and CancelAll are not held up by a check.
    TVerifyResult Result = Verify(Pending);
    FDone(std::move(Result));
  }
}

TVerifyResult TOutputVerifier::Verify(TPending& Pending) {
  TVerifyResult Result;
  Result.RowId = Pending.Job.RowId;
  TTemporaryOutput& File = Pending.Job.Output->File;
  std::error_code Error;
  TDecodedFile Decoded;
  if (!Pending.Cancelled) {
    // The checksums for the run's record are taken beside the decoding, on a core it leaves, while
    // both files are still in the system's cache: a record asked for later reads neither again.
    auto Checksums = std::async(std::launch::async, [Output = File.Name(), Input = Pending.Job.Input] {
      return std::make_pair(Sha256OfFile(Output), Sha256OfFile(Input));
    });
    Decoded = CheckWrittenFile(File.Name(), Pending.Job.Output->Witness.get(), &FStopCurrent);
    // get waits for the checksum thread, so both files have been read before the result is judged.
    std::tie(Result.OutputSha256, Result.InputSha256) = Checksums.get();
  }
  if (Pending.Cancelled || Decoded.Stopped) {
    // As a conversion stopped at its end: kept only where it replaces nothing.
    Result.Cancelled = true;
    Result.Placed = File.Place(TPlacement::OnlyIfFree, Error);
    // Gone before the result is told, not when the last holder of the file lets go of it.
    if (Result.Placed.empty()) File.Discard();
    return Result;
  }
  Result.Verdict = JudgeDecodedOutput(Decoded, Pending.Job.Output->Streams);
  if (!Result.Verdict.Passed()) {
    File.Discard();
    Result.OutputSha256.clear();  // of a file that is no more
    return Result;
  }
  // The input as probed is compared with the output as decoded; a short output only warns and does
  // not fail the row.
  Result.Warning = ShortOutputWarning(MediaLengths(Pending.Job.Input), DecodedLengths(Decoded));
  Result.Placed = File.Place(Pending.Job.Output->Placement, Error);
  // The placement rule may give the file another name than its target, and Note records that name.
  if (!Result.Placed.empty() && Result.Placed != File.Target())
    Result.Note = OtherNameText(Result.Placed, File.Target());
  // Placing can fail after a pass. The file is then discarded and its checksum dropped, and
  // PlaceError says why.
  if (Result.Placed.empty()) {
    Result.PlaceError = NotPlacedText(File.Target(), Error);
    File.Discard();
    Result.OutputSha256.clear();
  }
  return Result;
}
