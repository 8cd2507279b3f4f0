#include "window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend.h"
#include "live.h"

namespace tools::desktop {
namespace {

template <typename T, void (*Destroy)(T *)>
struct Deleter {
  void operator()(T *p) const { Destroy(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, Deleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, Deleter<SDL_Texture, SDL_DestroyTexture>>;

bool Unset(const char *variable) {
  const char *value = std::getenv(variable);
  return value == nullptr || *value == '\0';
}

constexpr const char *kNoDisplay = "cannot open a window (no display); write files with -o instead";

// A display named but not reached (its server not running, or refusing this
// program): said with its name, since "no display" would send the user
// looking for a variable that is set.
std::string UnreachedDisplay() {
  const char *variable = Unset("DISPLAY") ? "WAYLAND_DISPLAY" : "DISPLAY";
  return std::string("cannot open a window: the display ") + variable + "=" + std::getenv(variable) +
         " did not answer (is its server running?); write files with -o instead";
}

struct SdlVideo {
  SdlVideo() {
    // Without a display SDL falls back to drawing nowhere, and the window
    // would run unseen until killed. A driver the user names is taken as asked.
    const bool driverAsked = !Unset("SDL_VIDEODRIVER");
    if (!driverAsked && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY")) throw std::runtime_error(kNoDisplay);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() +
                               "); write files with -o instead");
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driverAsked && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw std::runtime_error(UnreachedDisplay());
    }
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// The usable part of the desktop the window opens on, if SDL knows it.
std::optional<Size> DesktopSize() {
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w < 1 || bounds.h < 1) return std::nullopt;
  return Size{bounds.w, bounds.h};
}

class LiveWindow {
 public:
  LiveWindow(SceneRunner &runner, const WindowOptions &options)
      : runner_(runner), options_(options), session_(runner, options) {
    const Size screen = runner.Screen();
    const WindowFit fit = FitWindow(screen, DesktopSize());
    if (fit.percent < 100) session_.SetShownPercent(fit.percent);
    window_.reset(SDL_CreateWindow("flakefall-preview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   fit.size.width, fit.size.height, SDL_WINDOW_RESIZABLE));
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    // Scaled down, every frame pixel should count, not every other one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Whatever size the window is given, the frame keeps its proportions.
    SDL_RenderSetLogicalSize(renderer_.get(), screen.width, screen.height);
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     screen.width, screen.height));
    if (!texture_) {
      throw std::runtime_error(std::string("cannot make the window's picture: ") + SDL_GetError());
    }
  }

  std::string Run() {
    // Frame k is due k / fps seconds after the start, counted from the
    // clock rather than by adding up rounded waits, so the rate holds over
    // any length of time.
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const auto fps = static_cast<uint64_t>(options_.fps);
    uint64_t start = SDL_GetPerformanceCounter();
    uint64_t frame = 0;
    for (;;) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return runner_.LastParameters();
        if (event.type != SDL_KEYDOWN) continue;
        if (const std::optional<std::string> name = KeyName(event.key.keysym.sym)) session_.PressKey(*name);
      }
      if (session_.Over()) break;

      session_.Advance();
      if (const std::optional<std::string> lines = session_.TakeCopyRequest()) {
        session_.CopyDone(SDL_SetClipboardText(lines->c_str()) == 0);
      }
      Present();
      if (const std::optional<std::string> title = session_.TakeTitle()) {
        SDL_SetWindowTitle(window_.get(), title->c_str());
      }
      if (session_.Over()) break;

      ++frame;
      const uint64_t due = start + frame * frequency / fps;
      const uint64_t now = SDL_GetPerformanceCounter();
      if (now < due) {
        // Up to a millisecond early; the next frame is due from the start
        // all the same.
        SDL_Delay(static_cast<uint32_t>((due - now) * 1000 / frequency));
      } else if (now - due > 4 * frequency / fps) {
        // Far behind (the window was dragged, say): do not race to catch up.
        start = now - frame * frequency / fps;
      }
    }
    return runner_.LastParameters();
  }

 private:
  void Present() {
    // The panel goes over a copy: the frame itself stays as the plug-in drew it.
    const Size screen = runner_.Screen();
    shown_ = session_.Rgb();
    session_.DrawPanel(PanelImage{shown_.data(), screen.width * 3, screen, false});
    SDL_UpdateTexture(texture_.get(), nullptr, shown_.data(), screen.width * 3);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
  }

  SceneRunner &runner_;
  const WindowOptions &options_;
  LiveSession session_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  std::vector<uint8_t> shown_;
};

}  // namespace

std::optional<std::string> KeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_SPACE:
      return "space";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_TAB:
      return "tab";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_KP_PLUS:
      return "keypad+";
    case SDLK_KP_MINUS:
      return "keypad-";
    default:
      // SDL gives a printable key its character (lower case for letters).
      if (key > ' ' && key < 0x7f) return std::string(1, static_cast<char>(key));
      return std::nullopt;
  }
}

std::string RunWindow(SceneRunner &runner, const WindowOptions &options) {
  SdlVideo video;
  LiveWindow window(runner, options);
  return window.Run();
}

}  // namespace tools::desktop
