#pragma once
// The preview player: plays a file through libmpv inside the preview area. libmpv decodes and keeps
// its own clock; an OpenGL surface inside the player hands it a frame buffer to draw each picture
// into. Sound goes to the desktop's output; without one the picture plays silently. Where the
// display offers no OpenGL at all there is no surface, and only the sound plays.

#include <QImage>
#include <QWidget>
#include <string>

#include "PreviewControl.h"

struct mpv_handle;
class TMovieSurface;

class TMoviePlayer : public QWidget, public TPreviewPlayer {
  Q_OBJECT

 public:
  explicit TMoviePlayer(QWidget* Parent = nullptr);
  ~TMoviePlayer() override;

  void SetFileName(const std::string& FileName) override;
  void Play() override;
  void Pause() override;
  void Stop() override;

  const std::string& FileName() const { return FFileName; }
  // Where playback stands in seconds, as libmpv last told; -1 when no file is open.
  double Position() const { return FPosition; }
  // True while no file is open: never started, stopped, or played to its end.
  bool Idle() const { return FIdle; }
  // The picture the preview area shows now.
  QImage Picture();
  // The sound outputs to try from the next file on, in order, as libmpv names them ("null": none at
  // all, for a machine whose sound must stay untouched, such as a test run's).
  void SetAudioOutput(const std::string& Outputs);

 private:
  void Command(std::initializer_list<const char*> Arguments);
  void SetPaused(bool Paused);
  // Reads what libmpv reported since the last call (runs on the UI thread).
  void ReadEvents();

  mpv_handle* FMpv = nullptr;  // null when libmpv could not start: the player then does nothing
  TMovieSurface* FSurface = nullptr;
  std::string FFileName;
  bool FFileNameChanged = false;
  double FPosition = -1;
  bool FIdle = true;
};
