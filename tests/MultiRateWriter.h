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

// A multi-rate file of three encodings of the same two seconds of test card and tone, shared like the
// other fixtures: the best (320x240, stereo at 44.1 kHz) at BestPosition (0 to 2) among a 176x144 one
// with mono sound at 32 kHz and a 160x120 one with stereo sound at 32 kHz, in that order. Its streams
// are the three video encodings, then the three audio encodings in the same order.
std::string MultiRateClip(int BestPosition);
