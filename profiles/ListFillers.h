#pragma once
// The list fillers: each puts the items that suit one profile into the setting lists and chooses
// the profile's defaults. A list a filler does not name keeps its items and choice.

#include <string>

#include "SettingList.h"

// Apple players. Mode is "Normal", "Extra" or "Wide Screen"; Size is the frame size item; Quality
// is "Good" or "Normal".
void FillIPodLists(const TProfileLists& Lists, const std::string& Mode);
void FillIPodTouchLists(const TProfileLists& Lists, const std::string& Mode);
void FillIPhoneLists(const TProfileLists& Lists, const std::string& Size);
void FillAppleTVLists(const TProfileLists& Lists, const std::string& Quality);
void FillAppleTVH264Lists(const TProfileLists& Lists, const std::string& Size);

// Zune players.
void FillZuneMpeg4Lists(const TProfileLists& Lists);
void FillZuneWMVLists(const TProfileLists& Lists);
void FillZuneAVCLists(const TProfileLists& Lists);

// PlayStation. Quality is "Good Quality", "Normal Quality" or "Small File Size".
void FillPSPLists(const TProfileLists& Lists, const std::string& Quality);
void FillPS3Lists(const TProfileLists& Lists);
void FillPS3720PLists(const TProfileLists& Lists);
void FillPS31080PLists(const TProfileLists& Lists);

// Other portable players; they leave the channel and aspect choices alone.
void FillArchosAV500Lists(const TProfileLists& Lists);
void FillArchosAV700Lists(const TProfileLists& Lists);
void FillCreativeZenVisionLists(const TProfileLists& Lists);
void FillIRiverPMP100Lists(const TProfileLists& Lists);

// BlackBerry; they leave the channel and aspect choices alone.
void FillBlackBerryMpeg4Lists(const TProfileLists& Lists);
void FillBlackBerryAVILists(const TProfileLists& Lists);
void FillBlackBerry3GPLists(const TProfileLists& Lists);
void FillBlackBerryAMRLists(const TProfileLists& Lists);

// General video formats. Kind is "normal", "divx", "xvid" or "uncompress" for AVI, "mpeg1" or
// "mpeg2" for MPEG.
void Fill3GPLists(const TProfileLists& Lists);
void Fill3G2Lists(const TProfileLists& Lists);
void FillAVILists(const TProfileLists& Lists, const std::string& Kind);
void FillMOVLists(const TProfileLists& Lists);
void FillMP4Lists(const TProfileLists& Lists);
void FillMPEGLists(const TProfileLists& Lists, const std::string& Kind);
void FillRMLists(const TProfileLists& Lists);
void FillWMVLists(const TProfileLists& Lists);
void FillFlashLists(const TProfileLists& Lists);

// Disc formats; they leave the channel and aspect choices alone.
void FillVideoCDLists(const TProfileLists& Lists);
void FillSuperVideoCDLists(const TProfileLists& Lists);
void FillDVDLists(const TProfileLists& Lists);

// Audio-only formats. Kind is "mp3" or "mp2".
void FillAACLists(const TProfileLists& Lists);
void FillASFLists(const TProfileLists& Lists);
void FillAULists(const TProfileLists& Lists);
void FillM4ALists(const TProfileLists& Lists);
void FillMpegAudioLists(const TProfileLists& Lists, const std::string& Kind);
void FillOGGLists(const TProfileLists& Lists);
void FillRALists(const TProfileLists& Lists);
void FillWAVLists(const TProfileLists& Lists);
void FillWMALists(const TProfileLists& Lists);
void FillOpusLists(const TProfileLists& Lists);

// Today's video formats, chosen by quality: the codec lists hold the one pair named, the "Video
// Quality" list the quality steps ("Normal" chosen); sizes and frame rates as the general formats.
void FillQualityVideoLists(const TProfileLists& Lists, const std::string& VideoCodec, const std::string& AudioCodec);
