#pragma once
// What the preview's Play, Pause and Stop buttons and the file list's selection do to the player in
// the preview area: which file it loads, when it pauses, resumes and stops. The window owns the
// player and hands every click here.

#include <functional>
#include <string>

// The player in the preview area, as the window uses it.
class TPreviewPlayer {
 public:
  virtual ~TPreviewPlayer() = default;
  // The file the next Play loads.
  virtual void SetFileName(const std::string& FileName) = 0;
  // Starts the file, or resumes it where Pause held it.
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
};

class TPreviewControl {
 public:
  // Converting tells whether the queue runs: the three buttons do nothing then.
  TPreviewControl(TPreviewPlayer& Player, std::function<bool()> Converting);

  // Play button and "Play Selected File". SelectedRow is -1 when no row is selected.
  void PlayClick(int SelectedRow);
  void PauseClick();
  void StopClick();
  // "Add File", "Clear" and Convert stop the preview whatever runs.
  void Stop();
  // A row became selected; FileName is its caption. A row losing the selection changes nothing.
  void RowSelected(int Row, const std::string& FileName);

  int PlayingRow() const { return FPlayingRow; }
  bool PreviewPaused() const { return FPreviewPaused; }
  const std::string& SelectedFile() const { return FSelectedFile; }

 private:
  TPreviewPlayer& FPlayer;
  std::function<bool()> FConverting;

  std::string FSelectedFile;
  int FPlayingRow = 0;
  bool FPreviewPaused = false;
  // The file the player holds since the last Play that loaded one, until a stop. Pause only counts
  // as a pause when there is such a file, and a selection showing another file stops it.
  bool FLoaded = false;
  std::string FLoadedFile;
};
