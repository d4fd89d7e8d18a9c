#include "MoviePlayer.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QVBoxLayout>
#include <clocale>
#include <vector>

// The OpenGL surface libmpv draws the pictures into.
class TMovieSurface : public QOpenGLWidget {
 public:
  TMovieSurface(mpv_handle* Mpv, QWidget* Parent) : QOpenGLWidget(Parent), FMpv(Mpv) {}

  ~TMovieSurface() override {
    // The GL context goes in QOpenGLWidget's destructor, when this object is no longer a surface.
    if (context()) disconnect(context(), nullptr, this, nullptr);
    makeCurrent();
    FreeRenderContext();
    doneCurrent();
  }

 protected:
  void initializeGL() override {
    // The widget gets a new GL context when it moves to another window; the old render context
    // goes with the old GL context.
    FreeRenderContext();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
      makeCurrent();
      FreeRenderContext();
      doneCurrent();
    });
    mpv_opengl_init_params GLParams{GetProcAddress, nullptr};
    mpv_render_param Params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &GLParams},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&FRender, FMpv, Params) < 0) {
      FRender = nullptr;
      return;
    }
    // Called on libmpv's render thread: only ask the UI thread for a repaint.
    mpv_render_context_set_update_callback(
        FRender,
        [](void* Surface) {
          QMetaObject::invokeMethod(static_cast<TMovieSurface*>(Surface), qOverload<>(&QWidget::update),
                                    Qt::QueuedConnection);
        },
        this);
  }

  void paintGL() override {
    // Black when nothing plays: libmpv draws only while it has a picture.
    QOpenGLFunctions* GL = context()->functions();
    GL->glClearColor(0, 0, 0, 1);
    GL->glClear(GL_COLOR_BUFFER_BIT);
    if (!FRender) return;
    const qreal Ratio = devicePixelRatioF();
    mpv_opengl_fbo Fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * Ratio),
                       static_cast<int>(height() * Ratio), 0};
    // The widget's frame buffer has its origin at the bottom; libmpv draws from the top.
    int FlipY = 1;
    mpv_render_param Params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &Fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &FlipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(FRender, Params);
  }

 private:
  static void* GetProcAddress(void* /*Context*/, const char* Name) {
    QOpenGLContext* Context = QOpenGLContext::currentContext();
    return Context ? reinterpret_cast<void*>(Context->getProcAddress(Name)) : nullptr;
  }

  void FreeRenderContext() {
    if (!FRender) return;
    mpv_render_context_set_update_callback(FRender, nullptr, nullptr);
    mpv_render_context_free(FRender);
    FRender = nullptr;
  }

  mpv_handle* FMpv;
  mpv_render_context* FRender = nullptr;
};

namespace {

// Reply ids of the observed properties.
enum : uint64_t { ObservePosition = 1, ObserveIdle = 2 };

// Qt 6.4 crashes drawing a window that holds an OpenGL widget where the display offers no OpenGL
// (the offscreen platform, some remote desktops); the surface is only made where it can work.
bool OpenGLWorks() {
  QOpenGLContext Probe;
  return Probe.create();
}

}  // namespace

TMoviePlayer::TMoviePlayer(QWidget* Parent) : QWidget(Parent) {
  // libmpv refuses to start under any other LC_NUMERIC. The program reads the user's decimal
  // separator from Qt, never from the C locale, so this costs nothing.
  std::setlocale(LC_NUMERIC, "C");
  FMpv = mpv_create();
  if (!FMpv) return;
  // Decoding stays on the CPU, which every machine has (Xvfb and remote desktops have no video
  // decoder to hand out); pictures come through the surface's render context.
  mpv_set_option_string(FMpv, "vo", "libmpv");
  mpv_set_option_string(FMpv, "hwdec", "no");
  mpv_set_option_string(FMpv, "gpu-hwdec-interop", "no");
  mpv_set_option_string(FMpv, "idle", "yes");
  mpv_set_option_string(FMpv, "audio-display", "no");
  // The desktop's sound server or card; with none of them the picture still plays, silently.
  mpv_set_option_string(FMpv, "ao", "pulse,pipewire,alsa,jack");
  mpv_set_option_string(FMpv, "audio-fallback-to-null", "yes");
  mpv_set_option_string(FMpv, "input-default-bindings", "no");
  if (mpv_initialize(FMpv) < 0) {
    mpv_terminate_destroy(FMpv);
    FMpv = nullptr;
    return;
  }
  mpv_observe_property(FMpv, ObservePosition, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(FMpv, ObserveIdle, "idle-active", MPV_FORMAT_FLAG);
  // Called on libmpv's own threads: only hand the work over to the UI thread.
  mpv_set_wakeup_callback(
      FMpv,
      [](void* Player) {
        QMetaObject::invokeMethod(static_cast<TMoviePlayer*>(Player), &TMoviePlayer::ReadEvents, Qt::QueuedConnection);
      },
      this);

  if (OpenGLWorks()) {
    FSurface = new TMovieSurface(FMpv, this);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FSurface);
  }
}

TMoviePlayer::~TMoviePlayer() {
  if (!FMpv) return;
  // No callback may reach this object once it is gone, and the render context goes before the core.
  mpv_set_wakeup_callback(FMpv, nullptr, nullptr);
  delete FSurface;
  FSurface = nullptr;
  mpv_terminate_destroy(FMpv);
}

QImage TMoviePlayer::Picture() { return FSurface ? FSurface->grabFramebuffer() : grab().toImage(); }

// ---- The window's commands. All are asynchronous: the UI thread also renders, and libmpv's core
// may wait for a picture while a synchronous call waits for the core.

void TMoviePlayer::Command(std::initializer_list<const char*> Arguments) {
  std::vector<const char*> List(Arguments);
  List.push_back(nullptr);
  mpv_command_async(FMpv, 0, List.data());
}

void TMoviePlayer::SetPaused(bool Paused) {
  int Flag = Paused ? 1 : 0;
  mpv_set_property_async(FMpv, 0, "pause", MPV_FORMAT_FLAG, &Flag);
}

void TMoviePlayer::SetAudioOutput(const std::string& Outputs) {
  if (FMpv) mpv_set_option_string(FMpv, "ao", Outputs.c_str());
}

void TMoviePlayer::SetFileName(const std::string& FileName) {
  FFileName = FileName;
  FFileNameChanged = true;
}

void TMoviePlayer::Play() {
  if (!FMpv) return;
  SetPaused(false);
  // A new name, or a file that was stopped or played to its end, starts from the beginning;
  // otherwise this resumes where Pause held it.
  if (!FFileName.empty() && (FFileNameChanged || FIdle)) {
    FFileNameChanged = false;
    FIdle = false;
    FPosition = -1;
    Command({"loadfile", FFileName.c_str(), "replace"});
  }
}

void TMoviePlayer::Pause() {
  if (FMpv) SetPaused(true);
}

void TMoviePlayer::Stop() {
  if (!FMpv) return;
  Command({"stop"});
  FIdle = true;
  FPosition = -1;
  if (FSurface) FSurface->update();
}

void TMoviePlayer::ReadEvents() {
  for (;;) {
    const mpv_event* Event = mpv_wait_event(FMpv, 0);
    if (Event->event_id == MPV_EVENT_NONE) break;
    if (Event->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
    const auto* Property = static_cast<const mpv_event_property*>(Event->data);
    if (Event->reply_userdata == ObservePosition)
      FPosition = Property->format == MPV_FORMAT_DOUBLE ? *static_cast<const double*>(Property->data) : -1;
    else if (Event->reply_userdata == ObserveIdle && Property->format == MPV_FORMAT_FLAG)
      FIdle = *static_cast<const int*>(Property->data) != 0;
  }
}
