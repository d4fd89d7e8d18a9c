// Lists of the disc formats: Video CD, Super Video CD and DVD. They state codec, bitrate and size
// through the lists; no target preset is used.

#include "ListFillers.h"
#include "SharedLists.h"

namespace {

const TItemList DiscVideoSizes = {"128 x 96 (SQCIF)", "176 x 144 (QCIF)", "352 x 240", "352 x 288 (CIF)",
                                  "480 x 272",        "480 x 480",        "640 x 480", "704 x 576 (4CIF)"};

const TItemList DiscFrameRates = {"23.976 fps [NTSC]", "24 fps", "25 fps [PAL]", "29.97 fps [NTSC]",
                                  "30.0 fps",          "50 fps", "59.94 fps"};

void FillDiscLists(const TProfileLists& Lists, const TItemList& Sizes, const std::string& Size,
                   const std::string& VideoBitrate) {
  FillAndChoose(Lists.ComboVideoSize, Sizes, Size);
  FillSingle(Lists.ComboVideoBitrate, VideoBitrate);
  FillAndChoose(Lists.ComboVideoFramerate, DiscFrameRates, "29.97 fps [NTSC]");
  FillAndChoose(Lists.ComboAudioBitrate, StandardAudioBitrates, "224 Kbps");
}

}  // namespace

void FillVideoCDLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG1VIDEO");
  FillSingle(Lists.ComboAudioCodec, "mp2");
  FillDiscLists(Lists, DiscVideoSizes, "352 x 240", "1150 Kbps");
  FillSingle(Lists.ComboSamplingRate, "44100 Hz");
}

void FillSuperVideoCDLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG2VIDEO");
  FillSingle(Lists.ComboAudioCodec, "mp2");
  FillDiscLists(Lists, DiscVideoSizes, "480 x 480", "2040 Kbps");
  FillSingle(Lists.ComboSamplingRate, "44100 Hz");
}

void FillDVDLists(const TProfileLists& Lists) {
  FillSingle(Lists.ComboVideoCodec, "MPEG2VIDEO");
  FillAndChoose(Lists.ComboAudioCodec, {"ac3", "mp2"}, "ac3");
  TItemList Sizes = DiscVideoSizes;
  Sizes.insert(Sizes.end(), {"724 x 480", "724 x 576"});
  // The full-size item with 480 lines, to match the default NTSC frame rate.
  FillDiscLists(Lists, Sizes, "724 x 480", "6000 Kbps");
  FillAndChoose(Lists.ComboSamplingRate, {"44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"}, "48000 Hz");
}
