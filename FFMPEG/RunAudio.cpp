// Audio output: channel and rate conversion, keeping the audio in step with its timestamps
// (silence, dropped samples or a gently stretched resampler), framing for the encoder, encoding.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RunState.h"
#include "TextFormat.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int MaxSilenceBytes = 131072;  // silence inserted at once, with the data it goes before
// A leap of the sound's clock longer than this, without sync, is sound lost to damage.
constexpr double LostSoundSeconds = 0.5;
}  // namespace

const uint8_t* TRun::WithSilenceBefore(const uint8_t* Data, int Size, int SilenceBytes) {
  if (Write.SilenceBuffer.size() < static_cast<std::size_t>(SilenceBytes + Size))
    Write.SilenceBuffer.resize(static_cast<std::size_t>(SilenceBytes + Size));
  std::memset(Write.SilenceBuffer.data(), 0, static_cast<std::size_t>(SilenceBytes));
  std::memcpy(Write.SilenceBuffer.data() + SilenceBytes, Data, static_cast<std::size_t>(Size));
  return Write.SilenceBuffer.data();
}

void TRun::DoAudioOut(TOutputStream& Ost, TInputStream& Ist, const uint8_t* Data, int Size) {
  AVCodecContext* Enc = Ost.Codec;
  const int DecChannels = Ist.Writing.S16Channels, DecRate = Ist.Writing.S16Rate;
  const int EncChannels = Enc->ch_layout.nb_channels, EncRate = Enc->sample_rate;
  if (DecChannels <= 0 || DecRate <= 0 || EncChannels <= 0 || EncRate <= 0) return;
  const int DecFrameBytes = 2 * DecChannels;

  if (DecChannels != EncChannels || DecRate != EncRate) Ost.AudioResample = 1;
  // A stream may change its channels or rate part-way (AC-3 going from stereo to 5.1, a damaged
  // frame): the resampler is made anew for them, or it reads the samples with the old layout, at the
  // wrong pitch or past their end.
  if (Ost.AudioResampler && (Ost.ResamplerChannels != DecChannels || Ost.ResamplerRate != DecRate))
    Ost.AudioResampler.reset();
  if (Ost.AudioResample && !Ost.AudioResampler) {
    AVChannelLayout DecLayout;
    av_channel_layout_default(&DecLayout, DecChannels);
    // Drift compensation stretches through the resampler even when the rates are equal. A mono
    // sound goes into both sides of a stereo output at its own level (the library's mix would put
    // it 3 dB down).
    static const double MonoToStereo[2] = {1.0, 1.0};
    Ost.AudioResampler = MakeResampler(&Enc->ch_layout, AV_SAMPLE_FMT_S16, EncRate, &DecLayout, AV_SAMPLE_FMT_S16,
                                       DecRate, Engine.AudioSyncMethod > 1 ? SWR_FLAG_RESAMPLE : 0,
                                       DecChannels == 1 && EncChannels == 2 ? MonoToStereo : nullptr);
    if (!Ost.AudioResampler)
      throw FFMpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", DecChannels,
                                       DecRate, EncChannels, EncRate));
    Ost.ResamplerChannels = DecChannels;
    Ost.ResamplerRate = DecRate;
  }

  const double Ipts = static_cast<double>(Ost.SyncStream->Writing.Clock.Pts - Engine.StartTime) / 1000000;
  const int FifoSamples = av_audio_fifo_size(Ost.AudioFifo.get());
  if (!Engine.AudioSyncMethod && Ost.NextAudioPts != AV_NOPTS_VALUE) {
    // Without sync the samples follow each other as decoded, but a leap of the input's clock after
    // sound went out is sound lost to damage: it becomes silence, as a gap in the pictures repeats
    // a picture, or all that follows would play early against its pictures. Long gaps fill over
    // several calls.
    const double Behind = EncRate * Ipts - static_cast<double>(Ost.NextAudioPts + FifoSamples);
    if (Behind > LostSoundSeconds * EncRate) {
      const int RoomFrames = std::max(0, (MaxSilenceBytes - Size) / DecFrameBytes);
      const int Silence =
          DecFrameBytes * static_cast<int>(std::min(Behind * DecRate / EncRate, static_cast<double>(RoomFrames)));
      Data = WithSilenceBefore(Data, Size, Silence);
      Size += Silence;
    }
  }
  if (Engine.AudioSyncMethod) {
    const double Delta = EncRate * Ipts - static_cast<double>(Ost.SyncOpts) - FifoSamples;
    const double InputDelta = Delta * DecRate / EncRate;
    int ByteDelta = DecFrameBytes * static_cast<int>(InputDelta);
    if (std::fabs(Delta) > 50) {
      if (Ist.Writing.IsStart || std::fabs(Delta) > Engine.AudioDriftThreshold * EncRate) {
        if (ByteDelta < 0) {
          ByteDelta = std::max(ByteDelta, -Size);
          Data -= ByteDelta;
          Size += ByteDelta;
          if (Engine.Verbose > 2) Engine.Log(1, FormatText("discarding %d audio samples", static_cast<int>(-Delta)));
          if (!Size) return;
          Ist.Writing.IsStart = 0;
        } else {
          if (ByteDelta + Size <= MaxSilenceBytes)
            Ist.Writing.IsStart = 0;
          else  // whole sample frames only, or the channels would change places
            ByteDelta = std::max(0, (MaxSilenceBytes - Size) / DecFrameBytes * DecFrameBytes);
          Data = WithSilenceBefore(Data, Size, ByteDelta);
          Size += ByteDelta;
          if (Engine.Verbose > 2)
            Engine.Log(1, FormatText("adding %d audio samples of silence", static_cast<int>(Delta)));
        }
      } else if (Engine.AudioSyncMethod > 1 && Ost.AudioResampler) {
        const int Compensation = std::clamp(static_cast<int>(Delta), -Engine.AudioSyncMethod, Engine.AudioSyncMethod);
        if (Engine.Verbose > 2)
          Engine.Log(1, FormatText("compensating audio timestamp drift:%f compensation:%d in:%d", Delta, Compensation,
                                   EncRate));
        swr_set_compensation(Ost.AudioResampler.get(), Compensation, EncRate);
      }
    }
  } else {
    Ost.SyncOpts = std::llrint(EncRate * Ipts) - FifoSamples;
  }

  const uint8_t* Samples = Data;
  int Count = Size / DecFrameBytes;
  if (Ost.AudioResample) {
    const int Capacity = swr_get_out_samples(Ost.AudioResampler.get(), Count);
    if (Capacity <= 0) return;
    const std::size_t Bytes = static_cast<std::size_t>(Capacity) * 2 * static_cast<std::size_t>(EncChannels);
    if (Write.AudioBuffer.size() < Bytes) Write.AudioBuffer.resize(Bytes);
    uint8_t* Out = Write.AudioBuffer.data();
    Count = swr_convert(Ost.AudioResampler.get(), &Out, Capacity, &Samples, Count);
    if (Count <= 0) return;
    Samples = Write.AudioBuffer.data();
  }
  // The main loop ends the run within a packet of the recording time, but one packet of a damaged
  // file may decode to minutes of sound (a bogus sample rate, a leap filled with silence): what lies
  // more than a second past the recording time is never kept, as with repeated pictures.
  if (Engine.RecordingTime != INT64_MAX) {
    const int64_t Placed = (Ost.NextAudioPts != AV_NOPTS_VALUE ? Ost.NextAudioPts : Ost.SyncOpts) +
                           av_audio_fifo_size(Ost.AudioFifo.get());
    const double Left =
        (static_cast<double>(Engine.RecordingTime) / 1000000 + 1) * EncRate - static_cast<double>(Placed);
    if (Left < Count) Count = static_cast<int>(std::max(0.0, Left));
    if (Count <= 0) return;
  }

  if (Enc->frame_size > 1) {
    if (av_audio_fifo_write(Ost.AudioFifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(&Samples)), Count) <
        Count)
      throw FFMpegException("av_fifo_realloc fail");
    const std::size_t FrameBytes =
        static_cast<std::size_t>(Enc->frame_size) * 2 * static_cast<std::size_t>(EncChannels);
    if (Write.AudioBuffer.size() < FrameBytes) Write.AudioBuffer.resize(FrameBytes);
    while (av_audio_fifo_size(Ost.AudioFifo.get()) >= Enc->frame_size) {
      void* Frame = Write.AudioBuffer.data();
      av_audio_fifo_read(Ost.AudioFifo.get(), &Frame, Enc->frame_size);
      EncodeAudioSamples(Ost, Write.AudioBuffer.data(), Enc->frame_size);
    }
  } else {
    EncodeAudioSamples(Ost, Samples, Count);
  }
}

void TRun::EncodeAudioSamples(TOutputStream& Ost, const uint8_t* Samples, int Count) {
  if (Count <= 0) return;
  AVCodecContext* Enc = Ost.Codec;
  const int Channels = Enc->ch_layout.nb_channels;
  AVFrame* Frame = Ost.EncodeFrame.get();
  av_frame_unref(Frame);
  if (Ost.PicturePool.GetSamples(Frame, Enc->sample_fmt, Channels, Count) < 0) throw FFMpegException("av_malloc fail");
  if (Ost.ToEncoderFormat) {
    if (swr_convert(Ost.ToEncoderFormat.get(), Frame->extended_data, Count, &Samples, Count) != Count)
      throw FFMpegException("Audio encoding failed");
  } else {
    std::memcpy(Frame->data[0], Samples, static_cast<std::size_t>(Count) * 2 * static_cast<std::size_t>(Channels));
  }
  Frame->sample_rate = Enc->sample_rate;
  // Samples follow each other without gaps: the first ones start where the stream's position says,
  // the rest count on from there, so timestamps never run backwards.
  if (Ost.NextAudioPts == AV_NOPTS_VALUE) Ost.NextAudioPts = Ost.SyncOpts;
  Frame->pts = Ost.NextAudioPts;
  Ost.NextAudioPts += Count;
  EncodeAndWrite(Ost, Frame);
  av_frame_unref(Frame);
  Ost.SyncOpts += Count;
}
