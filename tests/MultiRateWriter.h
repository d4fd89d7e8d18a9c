#pragma once
// A writer of multi-rate RealMedia files, as files made for streaming are: one stream header for the
// picture and one for the sound, each holding several encodings of the same clip, and packets whose
// group says which encoding they carry.

#include <string>
#include <vector>

// The bytes of a multi-rate RealMedia file whose encodings are those of Sources, in that order:
// RealMedia files with one video and one audio stream each, as the ffmpeg program writes them. Their
// packets are repacked, not encoded again. Fails the test and gives "" when a source does not read.
std::string MultiRateRealMedia(const std::vector<std::string>& Sources);
