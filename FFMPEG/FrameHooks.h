#pragma once
// Frame-hook modules: shared libraries named by the "vhook" option that see every decoded picture
// (VantaroHook.h is their contract). One list per engine holds the modules its options added, in
// the order given; the libraries themselves are loaded once per process and stay loaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define VANTARO_HOOK_HOST
#include "VantaroHook.h"

// The most pieces a "vhook" argument gives: the module's name and its arguments.
constexpr int MaxHookArguments = 64;

// Splits a "vhook" argument: at "|" when it holds one, otherwise at spaces. Empty pieces are
// skipped; at most MaxHookArguments pieces are taken.
std::vector<std::string> SplitHookArguments(const std::string& Text);

class TFrameHookList {
 public:
  TFrameHookList() = default;
  ~TFrameHookList() { Release(); }
  TFrameHookList(const TFrameHookList&) = delete;
  TFrameHookList& operator=(const TFrameHookList&) = delete;

  // Loads the module Arguments[0] (once per process), resolves its entry points, configures it
  // with all of Arguments and appends it. Returns 0, or -1 (the library cannot be loaded), -2 (no
  // arguments, or a missing entry point), -12 (out of memory) or -22 (Configure failed). Failures
  // are told to the codec library's log at its most severe level; nothing is added then.
  int32_t Add(std::vector<std::string> Arguments);
  // Gives the picture to every module in the order they were added.
  void Process(VantaroPicture& Picture, int PixelFormat, int Width, int Height, int64_t Pts) const;
  // Releases every module's context and empties the list.
  void Release();
  bool Empty() const { return FEntries.empty(); }

 private:
  struct TEntry {
    VantaroConfigureFunc Configure = nullptr;
    VantaroProcessFunc Process = nullptr;
    VantaroReleaseFunc Release = nullptr;
    void* Context = nullptr;
    // Configure's arguments: the module may keep pointers into them until it is released.
    std::vector<std::string> Arguments;
    std::vector<char*> Argv;
  };
  std::vector<std::unique_ptr<TEntry>> FEntries;
};
