/*
 * Holds the catalogue of 76 output rows, each with a display name, an upper-case extension and a
 * ProfileId equal to its position, and the format list the user picks from. FormatListProfileIds
 * orders that list and uses -1 wherever a separator entry goes; FormatListTexts turns those ids
 * into the window's texts. IsFormatListSeparator recognises a separator by its text, and
 * FindOutputFormat maps a chosen text back to its row. The display name is therefore the only link
 * between a choice in the window and a row, so each name must stay unique and unchanged byte for
 * byte.
 */
#include "OutputFormatTable.h"

// Rows 2, 16, 17, 21, 47, 48, 52, 57 and 62 are placeholders: never offered, no lists, no options.
const std::array<TheAVCodec, OutputFormatCount> OutputFormatTable = {{
    {"3GP - Mobile Video Format (*.3gp)", "3GP", 0},
    {"3G2 - Mobile Video Format (*.3g2)", "3G2", 1},
    {"345 (*.mp4)", "MP4", 2},
    {"iPod (*.mp4)", "MP4", 3},
    {"iPod Extra (640 x 480) (*.mp4)", "MP4", 4},
    {"iPod Wide Screen (*.mp4)", "MP4", 5},
    {"iPod Video For TV (*.mp4)", "MP4", 6},
    {"Apple TV H264 (320 x 240) (*.mp4)", "MP4", 7},
    {"Apple TV H264 (640 x 480) (*.mp4)", "MP4", 8},
    {"Apple TV H264 (1280 x 720) (*.mp4)", "MP4", 9},
    {"Apple TV (*.mp4)", "MP4", 10},
    {"Apple TV (Normal Quality) (*.mp4)", "MP4", 11},
    {"Apple TV (High Quality) (*.mp4)", "MP4", 12},
    {"iPod Touch (*.mp4)", "MP4", 13},
    {"iPod Touch Extra (640 x 480) (*.mp4)", "MP4", 14},
    {"iPod Touch Wide Screen (*.mp4)", "MP4", 15},
    {"iPod Touchx", "MP4", 16},
    {"iPod Touchy", "MP4", 17},
    {"iPhone (*.mp4)", "MP4", 18},
    {"iPhone Extra (640 x 480) (*.mp4)", "MP4", 19},
    {"iPhone Wide Screen (*.mp4)", "MP4", 20},
    {"iphonexxxx", "MP4", 21},
    {"AVI - Audio Video Interleave (*.avi)", "AVI", 22},
    {"AVI - DivX Video (*.avi)", "AVI", 23},
    {"AVI - XviD Video (*.avi)", "AVI", 24},
    {"AVI - Uncompress (*.avi)", "AVI", 25},
    {"MOV - QuickTime Video (*.mov)", "MOV", 26},
    {"MP4 - MPEG4 Video (*.mp4)", "MP4", 27},
    {"MPEG-1 Movie (*.mpg)", "MPG", 28},
    {"MPEG-2 Movie (*.mpg)", "MPG", 29},
    {"RM - Real Video (*.rm)", "RM", 30},
    {"WMV - Windows Media Video (*.wmv)", "WMV", 31},
    {"SWF - Flash Swf (*.swf)", "SWF", 32},
    {"FLV - Flash Video (*.flv)", "FLV", 33},
    {"Video CD (*.mpg)", "MPG", 34},
    {"Super Video CD (*.mpg)", "MPG", 35},
    {"DVD - VOB (*.vob)", "VOB", 36},
    {"AAC - Advance Audio Coding (*.aac)", "AAC", 37},
    {"ASF - Advance Streaming Format (*.asf)", "ASF", 38},
    {"AU - SUN Audio (*.au)", "AU", 39},
    {"M4A - Mpeg4 Audio File (*.m4a)", "M4A", 40},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", "MP3", 41},
    {"OGG - Ogg Vorbis Audio (*.ogg)", "OGG", 42},
    {"RA - Real Audio (*.ra)", "RA", 43},
    {"WAV - Waveform Audio (*.wav)", "WAV", 44},
    {"WMA - Windows Media Audio (*.wma)", "WMA", 45},
    {"MP2 - Mpeg Layer2 Audio (*.mp2)", "MP2", 46},
    {"aaaaaa", "MP4", 47},
    {"aaaaaaa", "MP4", 48},
    {"Zune Mpeg4 Video (*.mp4)", "MP4", 49},
    {"Zune WMV Windows Media Video (*.wmv)", "WMV", 50},
    {"Zune Mpeg4 AVC Video (*.mp4)", "MP4", 51},
    {"Zune - Future Version", "MP4", 52},
    {"PSP Video (*.mp4)", "MP4", 53},
    {"PSP Video - Good Quality (*.mp4)", "MP4", 54},
    {"PSP Video - Normal Quality (*.mp4)", "MP4", 55},
    {"PSP Video - Small File Size (*.mp4)", "MP4", 56},
    {"PSP - Future Formats", "MP4", 57},
    {"PS3 Video (*.mp4)", "MP4", 58},
    {"PS3 Video(480P) (*.mp4)", "MP4", 59},
    {"PS3 Video(720P) (*.mp4)", "MP4", 60},
    {"PS3 Video(1080P) (*.mp4)", "MP4", 61},
    {"PS3 - Future Version", "MP4", 62},
    {"Archos AV500/GMini402 (*.avi)", "AVI", 63},
    {"Archos AV700 (*.avi)", "AVI", 64},
    {"Creative Zen Vision (*.avi)", "AVI", 65},
    {"iRiver PMP100 (*.avi)", "AVI", 66},
    {"BlackBerry MPEG-4 Video (*.mp4)", "MP4", 67},
    {"BlackBerry AVI Video (*.avi)", "AVI", 68},
    {"BlackBerry 3GP Video (*.3gp)", "3GP", 69},
    {"BlackBerry AMR Audio", "AMR", 70},
    {"MP4 - H.264 + AAC, plays everywhere (*.mp4)", "MP4", 71},
    {"MKV - H.265 + Opus, smallest (*.mkv)", "MKV", 72},
    {"MP4 - AV1 + Opus (*.mp4)", "MP4", 73},
    {"WebM - VP9 + Opus (*.webm)", "WEBM", 74},
    {"Opus Audio (*.opus)", "OPUS", 75},
}};

// IsFormatListSeparator looks for 14 spaces followed by four hyphens, so this text must keep that
// run; with fewer leading spaces the entry would be taken for a format and match no row.
const char* const FormatListSeparator = "              -----------------------------------------";

// General video and disc formats; phones; audio; Apple and Zune players; other portable players;
// today's formats, chosen by quality. New groups go last so that stored positions keep their entry.
// clang-format off
const std::array<int32_t, 49> FormatListProfileIds = {
    22, 23, 24, 25, 33, 26, 27, 28, 29, 30, 35, 32, 34, 31,
    -1, 0, 1,
    -1, 37, 38, 39, 40, 41, 42, 43, 44, 45,
    -1, 18, 3, 6, 13, 49, 50,
    -1, 63, 64, 67, 68, 69, 65, 66, 53,
    -1, 71, 72, 73, 74, 75};
// clang-format on

std::vector<std::string> FormatListTexts() {
  std::vector<std::string> Texts;
  // There is one text for each id, separators included, so the list has 49 entries in all.
  Texts.reserve(FormatListProfileIds.size());
  // Each -1 becomes the separator text. Any other id indexes the table directly, so every id in
  // FormatListProfileIds must be below OutputFormatCount. The first id, 22, gives "AVI - Audio
  // Video Interleave (*.avi)".
  for (int32_t Id : FormatListProfileIds)
    Texts.emplace_back(Id < 0 ? FormatListSeparator : OutputFormatTable[static_cast<std::size_t>(Id)].DisplayName);
  return Texts;
}

bool IsFormatListSeparator(const std::string& Text) {
  // The run is searched anywhere in Text, not only at its start. No display name in the table
  // contains 14 spaces, so no format entry matches.
  return Text.find(std::string(14, ' ') + "----") != std::string::npos;
}

int32_t FindOutputFormat(const std::string& Text) {
  int32_t Found = -1;
  // The loop does not stop at a match; because the names are unique, the last match is also the
  // only one. "iPod (*.mp4)" gives 3.
  for (const TheAVCodec& Row : OutputFormatTable)
    if (Text == Row.DisplayName) Found = Row.ProfileId;
  // The result is -1 for a separator, for an empty text (nothing chosen) and for any unknown text.
  // A placeholder name such as "aaaaaa" still gives its own id, 47.
  return Found;
}
