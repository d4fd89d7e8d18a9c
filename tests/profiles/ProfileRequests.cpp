/*
 * Holds the hand-written expectation for every catalogue row that has a builder, the ids of the
 * rows without one, and two helpers that read them. FindRequest finds a row's entry by its id.
 * Expected turns an entry into the TOutputOptions the builders must produce. The caller supplies
 * the channel count, because the table's AudioChannels may hold the NotWritten (-1) or Either (-2)
 * marker instead of a count. Audio-only rows carry VideoCodec "" and VideoBitrate 0. The
 * quality-based rows 71 to 75 carry VideoBitrate -1 instead. Of those, rows 71 to 74 also set
 * VideoSync to 0.
 */
#include "ProfileRequests.h"

// What every row with a builder requests with its filler's default choices. Audio-only rows have
// empty video lists: an empty video bitrate reads as 0, which sets nothing. Device rows add their
// device's container variant (the iPod's brand "M4V ", the PSP's "MSNV") and 4:2:0 pictures, and
// with H.264 the profile the device plays (66 Baseline, 77 Main).
const std::vector<TRequest> Requests = {
    // Offered rows, in the order of the format list.
    {22, "mpeg4", 1200000, "", "", "pcm_s16le", 128000, 48000, 2, false},
    {23, "mpeg4", 1200000, "", "", "libmp3lame", 128000, 48000, 2, false},
    {24, "libxvid", 1200000, "", "", "libmp3lame", 128000, 48000, 2, false},
    {25, "rawvideo", 1200000, "", "", "pcm_s16le", 128000, 48000, 2, false},
    {33, "flv", 200000, "", "15.0", "libmp3lame", 64000, 44100, 2, false},
    {26, "mpeg4", 1200000, "", "", "libfaac", 128000, 44100, 2, false},
    {27, "mpeg4", 1200000, "", "", "libfaac", 128000, 44100, 2, false},
    {28, "mpeg1video", 1600000, "320x240", "25.0", "mp2", 192000, 44100, 2, false},
    {29, "mpeg2video", 2000000, "320x240", "25.0", "mp2", 192000, 44100, 2, false},
    {30, "rv10", 384000, "320x240", "", "ac3", 128000, 48000, 2, false},
    {35, "mpeg2video", 2040000, "480x480", "30000/1001", "mp2", 224000, 44100, Either, false},
    {32, "flv", 200000, "", "15.0", "libmp3lame", 64000, 44100, 2, false},
    {34, "mpeg1video", 1150000, "352x240", "30000/1001", "mp2", 224000, 44100, Either, false},
    {31, "wmv2", 1200000, "320x240", "", "wmav2", 128000, 48000, 2, false},
    {0, "mpeg4", 128000, "176x144", "", "libamr_nb", 7400, 8000, 1, false, "", "pix_fmt=yuv420p"},
    {1, "mpeg4", 128000, "176x144", "", "libamr_nb", 7400, 8000, 1, false, "", "pix_fmt=yuv420p"},
    {37, "", 0, "", "", "libfaac", 128000, 48000, 2, true},
    {38, "msmpeg4", 1200000, "", "", "libmp3lame", 128000, 48000, 2, true},
    {39, "", 0, "", "", "pcm_s16be", 128000, 48000, 2, true},
    {40, "", 0, "", "", "libfaac", 128000, 48000, 2, true},
    {41, "", 0, "", "", "libmp3lame", 192000, 48000, 2, true},
    {42, "", 0, "", "", "vorbis", 160000, 48000, 2, true},
    {43, "", 0, "", "", "ac3", 128000, 48000, 2, true},
    {44, "", 0, "", "", "pcm_s16le", 128000, 44100, 2, true},
    {45, "", 0, "", "", "wmav2", 128000, 48000, 2, true},
    {18, "mpeg4", 1200000, "480x320", "", "libfaac", 80000, 44100, 2, false, "ipod", "pix_fmt=yuv420p"},
    {3, "mpeg4", 512000, "320x240", "", "libfaac", 64000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {6, "mpeg4", 1500000, "640x480", "", "libfaac", 64000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {13, "mpeg4", 1200000, "480x320", "", "libfaac", 80000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {49, "mpeg4", 1500000, "320x240", "30000/1001", "libfaac", 128000, 44100, 2, false, "", "pix_fmt=yuv420p"},
    {50, "wmv2", 1200000, "320x240", "", "wmav2", 128000, 48000, 2, false, "", "pix_fmt=yuv420p"},
    {63, "mpeg4", 1200000, "480x272", "", "libmp3lame", 128000, 48000, Either, false, "", "pix_fmt=yuv420p"},
    {64, "mpeg4", 2000000, "720x480", "", "libmp3lame", 128000, 48000, Either, false, "", "pix_fmt=yuv420p"},
    {67, "mpeg4", 300000, "320x240", "24", "libfaac", 80000, 44100, Either, false, "", "pix_fmt=yuv420p"},
    {68, "h263", 300000, "176x144", "24", "libmp3lame", 80000, 44100, Either, false, "", "pix_fmt=yuv420p"},
    {69, "mpeg4", 120000, "176x144", "15", "libamr_nb", 4750, 8000, 1, false, "", "pix_fmt=yuv420p"},
    {65, "mpeg4", 1200000, "640x480", "", "libmp3lame", 128000, 48000, Either, false, "", "pix_fmt=yuv420p"},
    {66, "mpeg4", 1200000, "640x480", "", "libmp3lame", 128000, 48000, Either, false, "", "pix_fmt=yuv420p"},
    {53, "mpeg4", 768000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false, "psp", "pix_fmt=yuv420p"},
    // Today's formats ask for a quality, not a bitrate ("Normal" is chosen): each encoder's CRF and speed,
    // and files that are the same bytes every run.
    {71, "libx264", -1, "", "", "aac", 128000, 48000, 2, false, "",
     "fflags=+bitexact\nenc_time_base=demux\npix_fmt=yuv420p\ncrf=23\npreset=fast\nmovflags=+faststart", 0},
    {72, "libx265", -1, "", "", "libopus", 96000, 48000, 2, false, "",
     "fflags=+bitexact\nenc_time_base=demux\npix_fmt=yuv420p\ncrf=20\npreset=faster\nx265-params=log-level=error:frame-"
     "threads=1",
     0},
    {73, "libsvtav1", -1, "", "", "libopus", 96000, 48000, 2, false, "",
     "fflags=+bitexact\nenc_time_base=demux\npix_fmt=yuv420p\ncrf=32\npreset=9\nmovflags=+faststart", 0},
    {74, "libvpx-vp9", -1, "", "", "libopus", 96000, 48000, 2, false, "",
     "fflags=+bitexact\nenc_time_base=demux\npix_fmt=yuv420p\ncrf=30\ndeadline=realtime\ncpu-used=5\nrow-mt=1", 0},
    {75, "", -1, "", "", "libopus", 96000, 48000, 2, true, "", "fflags=+bitexact"},
    // Complete profiles the format list does not offer.
    {4, "mpeg4", 1500000, "640x480", "", "libfaac", 64000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {5, "mpeg4", 1500000, "720x406", "", "libfaac", 128000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {7, "libx264", 1200000, "320x240", "30000/1001", "libfaac", 64000, 48000, NotWritten, false, "ipod",
     "pix_fmt=yuv420p\nvprofile=77"},
    {8, "libx264", 2000000, "640x480", "30000/1001", "libfaac", 64000, 48000, NotWritten, false, "ipod",
     "pix_fmt=yuv420p\nvprofile=77"},
    {9, "libx264", 2500000, "1280x720", "24000/1001", "libfaac", 64000, 48000, NotWritten, false, "ipod",
     "pix_fmt=yuv420p\nvprofile=77"},
    {10, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {11, "mpeg4", 1200000, "640x480", "", "libfaac", 96000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {12, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {14, "mpeg4", 1500000, "640x480", "", "libfaac", 80000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {15, "mpeg4", 1500000, "720x406", "", "libfaac", 128000, 44100, NotWritten, false, "ipod", "pix_fmt=yuv420p"},
    {19, "mpeg4", 1500000, "640x480", "", "libfaac", 128000, 44100, 2, false, "ipod", "pix_fmt=yuv420p"},
    {20, "mpeg4", 1500000, "720x480", "", "libfaac", 128000, 44100, 2, false, "ipod", "pix_fmt=yuv420p"},
    {36, "mpeg2video", 6000000, "724x480", "30000/1001", "ac3", 224000, 48000, Either, false},
    {46, "", 0, "", "", "mp2", 224000, 48000, 2, true},
    {51, "libx264", 1500000, "320x240", "30000/1001", "libfaac", 128000, 44100, 2, false, "",
     "pix_fmt=yuv420p\nvprofile=66"},
    {54, "mpeg4", 768000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false, "psp", "pix_fmt=yuv420p"},
    {55, "mpeg4", 512000, "368x208", "30000/1001", "libfaac", 64000, 24000, 2, false, "psp", "pix_fmt=yuv420p"},
    {56, "mpeg4", 216000, "160x112", "30000/1001", "libfaac", 64000, 24000, 2, false, "psp", "pix_fmt=yuv420p"},
    {58, "libx264", 1200000, "720x480", "30000/1001", "libfaac", 96000, 44100, 2, false, "", "pix_fmt=yuv420p"},
    {59, "libx264", 1200000, "720x480", "30000/1001", "libfaac", 96000, 44100, 2, false, "", "pix_fmt=yuv420p"},
    {60, "libx264", 2000000, "1280x720", "30000/1001", "libfaac", 96000, 44100, 2, false, "", "pix_fmt=yuv420p"},
    {61, "libx264", 2000000, "1920x1072", "30000/1001", "libfaac", 96000, 44100, 2, false, "", "pix_fmt=yuv420p"},
    {70, "", 0, "", "", "libamr_nb", 5900, 8000, Either, true},
};

// Ids of rows without a builder. None of them appears in Requests, and together with Requests they
// name each id from 0 to 75 exactly once, so 76 rows minus these 9 leaves 67 requests.
const std::vector<int32_t> Placeholders = {2, 16, 17, 21, 47, 48, 52, 57, 62};

// Scans Requests in table order and returns the address of the first entry with this id. Ids in
// the table are unique, so the first match is the only one. The vector is a const global that is
// never resized, so the pointer stays valid for the whole run. For an id from Placeholders, or any
// id outside 0 to 75, the loop finds nothing and the result is null.
const TRequest* FindRequest(int32_t ProfileId) {
  for (const TRequest& Request : Requests)
    if (Request.ProfileId == ProfileId) return &Request;
  return nullptr;
}

// Copies each request field into a default-constructed TOutputOptions. Any field the request does
// not name keeps whatever that default holds. For example, row 71 yields VideoCodec "libx264",
// VideoBitrate -1 and VideoSync 0. Row 37 yields an empty VideoCodec, VideoBitrate 0 and
// DisableVideo true.
TOutputOptions Expected(const TRequest& Request, int32_t Channels) {
  TOutputOptions Options;
  Options.VideoCodec = Request.VideoCodec;
  Options.VideoBitrate = Request.VideoBitrate;
  Options.FrameSize = Request.FrameSize;
  Options.FrameRate = Request.FrameRate;
  Options.AudioCodec = Request.AudioCodec;
  Options.AudioBitrate = Request.AudioBitrate;
  Options.AudioSampleRate = Request.AudioSampleRate;
  // The request's own AudioChannels is not copied here. For rows marked NotWritten or Either it
  // holds a marker, not a count, and the caller decides which count applies, for example 2 for a
  // row that follows the channel list.
  Options.AudioChannels = Channels;
  Options.DisableVideo = Request.DisableVideo;
  // FileFormat and ExtOptions are empty unless the row is a device row or a quality-based row.
  // Device rows add "ipod" or "psp" and a pixel format. Quality-based rows give newline-separated
  // key=value options.
  Options.FileFormat = Request.FileFormat;
  Options.ExtOptions = Request.ExtOptions;
  // Stays -1 from the TRequest default for every row except 71 to 74, which set 0.
  Options.VideoSync = Request.VideoSync;
  return Options;
}
