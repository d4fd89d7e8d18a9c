#include "PreviewControl.h"

#include <utility>

TPreviewControl::TPreviewControl(TPreviewPlayer& Player, std::function<bool()> Converting)
    : FPlayer(Player), FConverting(std::move(Converting)) {}

void TPreviewControl::PlayClick(int SelectedRow) {
  if (FConverting() || SelectedRow < 0) return;
  FPlayingRow = SelectedRow;
  if (FPreviewPaused) {
    // Resumes where the pause held the picture; loading again would start from the beginning.
    FPreviewPaused = false;
  } else {
    FPlayer.SetFileName(FSelectedFile);
    FLoaded = true;
    FLoadedFile = FSelectedFile;
  }
  FPlayer.Play();
}

void TPreviewControl::PauseClick() {
  if (FConverting()) return;
  // A pause with nothing loaded must not make the next Play skip loading the selected file.
  FPreviewPaused = FLoaded;
  FPlayer.Pause();
}

void TPreviewControl::StopClick() {
  if (!FConverting()) Stop();
}

void TPreviewControl::Stop() {
  FPlayer.Stop();
  FPreviewPaused = false;
  FLoaded = false;
}

void TPreviewControl::RowSelected(int Row, const std::string& FileName) {
  FSelectedFile = FileName;
  // PlayingRow starts at 0, so a first selection of row 0 leaves the player alone. The same row
  // showing another file (the paused one was removed above it) stops too, or Play would resume the
  // removed file.
  if (Row != FPlayingRow || (FLoaded && FileName != FLoadedFile)) Stop();
}
