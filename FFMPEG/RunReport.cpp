// Progress reports during a run, the summary at its end, and the video statistics file.

#include <algorithm>
#include <cmath>

#include "RunState.h"
#include "TextFormat.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {

// Gives -1 for a copied stream or while no quality has been read from the encoder's packets.
// LastQuality is a lambda taken from the quality side data in EncodeAndWrite, and dividing by
// FF_QP2LAMBDA turns it into a quantizer scale: 590 / 118 gives 5.0.
double QualityOf(const TOutputStream& Ost) {
  if (!Ost.EncodingNeeded || Ost.LastQuality < 0) return -1;
  return static_cast<double>(Ost.LastQuality) / FF_QP2LAMBDA;
}

// Error is a mean squared error already divided by the full-scale square (255² per sample), so
// this is 10·log10(1/Error). For example, 0.0001 gives 40 dB, and an error of 0 gives +infinity.
double Psnr(double Error) { return -10.0 * std::log10(Error); }

}  // namespace

// Only the first video output reports the frame count, fps, quality, histogram and PSNR; any later
// video output adds only its q. The time shown is the smallest positive WrittenUntil over all
// outputs.
void TRun::PrintReport(bool IsLast) {
  AVIOContext* IO = Engine.OutputFiles[0]->pb;
  int64_t TotalSize = IO ? avio_size(IO) : 0;
  // avio_size is negative when the size can't be measured; the current write position then stands
  // in for it. IO can't be null here, because a null IO left TotalSize at 0.
  if (TotalSize < 0) TotalSize = avio_tell(IO);

  std::string Text;
  int32_t FrameNumber = -1, Fps = -1;
  float Quality = -1;
  double MinTime = 1e10;
  bool FirstVideo = true;
  for (const auto& Ost : OutputStreams) {
    const AVCodecContext* Enc = Ost->Codec;
    const double StreamQuality = QualityOf(*Ost);
    if (Enc->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (!FirstVideo) {
        Text += FormatText("q=%2.1f ", StreamQuality);
      } else {
        FirstVideo = false;
        const double Seconds = static_cast<double>(av_gettime() - Engine.TimerStart) / 1000000;
        FrameNumber = Ost->FrameNumber;
        // This return also skips the progress handler and, when IsLast, the final summary.
        if (FrameNumber < 1) return;  // nothing to tell before the first picture is out
        // Rounded to the nearest frame: 250 frames in 10 s gives 25. During the first second it
        // stays 0.
        Fps = Seconds > 1 ? static_cast<int32_t>(FrameNumber / Seconds + 0.5) : 0;
        Quality = static_cast<float>(StreamQuality);
        Text += FormatText("frame=%5d fps=%3d q=%3.1f ", FrameNumber, Fps, StreamQuality);
        if (IsLast) Text += "L";
        if (Engine.QpHist) {
          // A quality of -1 rounds to -1 and isn't counted. The histogram has 52 bins, but only
          // the first 32 are printed.
          const long Qp = std::lrint(StreamQuality);
          if (Qp >= 0 && Qp < 52) ++Engine.QpHistogram[Qp];
          for (int J = 0; J < 32; ++J)
            Text += FormatText("%X", static_cast<int>(std::lrint(std::log2(Engine.QpHistogram[J] + 1))));
        }
        if (Enc->flags & AV_CODEC_FLAG_PSNR) {
          double ErrorSum = 0, ScaleSum = 0;
          Text += "PSNR=";
          for (int Plane = 0; Plane < 3; ++Plane) {
            double Error = static_cast<double>(IsLast ? Ost->TotalErrors[Plane] : Ost->LastErrors[Plane]);
            // The full-scale energy of one luma plane: 640x480 gives 307200 · 65025. The chroma
            // planes are counted at a quarter of that, and the last report sums every frame.
            double Scale = static_cast<double>(Enc->width) * Enc->height * 255.0 * 255.0;
            if (IsLast) Scale *= FrameNumber;
            if (Plane) Scale /= 4;
            ErrorSum += Error;
            ScaleSum += Scale;
            Text += FormatText("%c:%2.2f ", "YUV"[Plane], Psnr(Error / Scale));
          }
          Text += FormatText("*:%2.2f ", Psnr(ErrorSum / ScaleSum));
        }
      }
    }
    const double Position = Ost->WrittenUntil;
    // Outputs that have written nothing are left out, so they can't pull the time down to 0.
    if (Position > 0 && Position < MinTime) MinTime = Position;
  }
  // Nothing written yet counts as the shortest time, not as 1e10 seconds.
  if (MinTime < 0.01 || MinTime >= 1e10) MinTime = 0.01;
  // The reported time never goes back from one report to the next, and the 0.01 floor keeps the
  // bit rate below from dividing by zero.
  MinTime = std::max(MinTime, Write.ReportedTime);
  Write.ReportedTime = MinTime;

  if (Engine.ProgressHandler || Engine.Verbose > 0 || IsLast) {
    // In kbit/s: 1,000,000 bytes over 10 s gives 800.
    const double BitRate = static_cast<double>(TotalSize) * 8 / MinTime / 1000;
    Text += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(TotalSize) / 1024, MinTime,
                       BitRate);
    if (Engine.Verbose > 1) Text += FormatText(" dup=%d drop=%d", Engine.FramesDuplicated, Engine.FramesDropped);
    // With a handler set, the text isn't logged. The time is passed in milliseconds, clipped to
    // the int32 range.
    if (Engine.ProgressHandler)
      Engine.ProgressHandler(&Engine, FrameNumber, Fps, static_cast<int32_t>(std::min(MinTime * 1000, 2147483647.0)),
                             Quality, static_cast<float>(BitRate), TotalSize, Engine.TotalOutputDuration);
    else if (Engine.Verbose >= 0 && Engine.LogHandler)
      Engine.Log(1, Text);
  }

  if (IsLast && Engine.Verbose >= 0 && Engine.LogHandler) {
    const double Raw = static_cast<double>(Engine.VideoSize + Engine.AudioSize + Engine.ExtraSize);
    // The share of the file beyond the packets and global headers: a 1,050,000-byte file over
    // 1,000,000 raw bytes gives 5 %.
    const double Overhead = Raw > 0 ? (static_cast<double>(TotalSize) - Raw) * 100 / Raw : 0;
    Engine.Log(1, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                             static_cast<double>(Engine.VideoSize) / 1024, static_cast<double>(Engine.AudioSize) / 1024,
                             static_cast<double>(Engine.ExtraSize) / 1024, Overhead));
  }
}

// The file is opened on the first call and kept open on the engine, so a failure to create it
// throws even when the stream isn't video.
void TRun::DoVideoStats(TOutputStream& Ost, int FrameSize) {
  if (!Engine.VStatsFile) {
    Engine.VStatsFile.reset(std::fopen(Engine.VStatsFileName.c_str(), "w"));
    if (!Engine.VStatsFile) throw FFMpegException("fopen fail: " + Engine.VStatsFileName);
  }
  const AVCodecContext* Enc = Ost.Codec;
  if (Enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
  std::fprintf(Engine.VStatsFile.get(), "frame= %5d q= %2.1f ", Ost.FrameNumber, QualityOf(Ost));
  if (Enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(
        Engine.VStatsFile.get(), "PSNR= %6.2f ",
        Psnr(static_cast<double>(Ost.LastErrors[0]) / (static_cast<double>(Enc->width) * Enc->height * 255.0 * 255.0)));
  std::fprintf(Engine.VStatsFile.get(), "f_size= %6d ", FrameSize);
  const double TimeBase = av_q2d(Enc->time_base);
  // SyncOpts counts encoder time-base steps, so 250 steps at 1/25 gives 10 s.
  const double Seconds = std::max(static_cast<double>(Ost.SyncOpts) * TimeBase, 0.01);
  // This rate assumes the frame lasts one time-base step: 5000 bytes at 1/25 gives 5000 · 8 · 25 /
  // 1000 = 1000 kbit/s.
  const double BitRate = FrameSize * 8 / TimeBase / 1000;
  const double AverageBitRate = static_cast<double>(Engine.VideoSize) * 8 / Seconds / 1000;
  std::fprintf(Engine.VStatsFile.get(), "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               static_cast<double>(Engine.VideoSize) / 1024, Seconds, BitRate, AverageBitRate);
  // LastPictType is the picture type byte that EncodeAndWrite read from the packet's quality side
  // data.
  std::fprintf(Engine.VStatsFile.get(), "type= %c\n",
               av_get_picture_type_char(static_cast<AVPictureType>(Ost.LastPictType)));
}
