#include "window.h"

#include <SDL.h>

#include <memory>
#include <stdexcept>

#include "keys.h"
#include "picture.h"

namespace preview {
namespace {

template <typename T, void (*Destroy)(T *)>
struct Deleter {
  void operator()(T *p) const { Destroy(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, Deleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, Deleter<SDL_Texture, SDL_DestroyTexture>>;

struct SdlVideo {
  SdlVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() +
                               "); write files with -o instead");
    }
  }
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

std::vector<SDL_Keycode> KeysFromNames(const std::vector<std::string> &names) {
  std::vector<SDL_Keycode> keys;
  for (const std::string &name : names) {
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN) throw std::runtime_error("unknown key name '" + name + "'");
    keys.push_back(key);
  }
  return keys;
}

class LiveWindow {
 public:
  LiveWindow(SceneRunner &runner, const WindowOptions &options)
      : runner_(runner), options_(options), keys_(KeysFromNames(options.keys)) {
    const Size screen = runner.Screen();
    window_.reset(SDL_CreateWindow("flakefall-preview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   screen.width, screen.height, SDL_WINDOW_RESIZABLE));
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    // Whatever size the window is given, the frame keeps its proportions.
    SDL_RenderSetLogicalSize(renderer_.get(), screen.width, screen.height);
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     screen.width, screen.height));
    if (!texture_) {
      throw std::runtime_error(std::string("cannot make the window's picture: ") + SDL_GetError());
    }
  }

  std::string Run() {
    const uint64_t ticksPerFrame = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(options_.fps);
    uint64_t due = SDL_GetPerformanceCounter();
    int64_t frames = 0;
    bool sceneOver = false;
    while (!quit_) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit_ = true;
        if (event.type == SDL_KEYDOWN) HandleKey(event.key.keysym.sym);
      }
      if (quit_) break;

      if (sceneOver || !runner_.NextFrame()) {
        if (!sceneOver) PressScriptedKeys();
        sceneOver = true;
        runner_.TickAndDraw();
      }
      Present();
      if (++frames % 8 == 1) UpdateTitle();
      if (options_.exitAfter && frames >= *options_.exitAfter) break;

      due += ticksPerFrame;
      const uint64_t now = SDL_GetPerformanceCounter();
      if (now < due) {
        SDL_Delay(static_cast<uint32_t>((due - now) * 1000 / SDL_GetPerformanceFrequency()));
      } else if (now - due > 4 * ticksPerFrame) {
        due = now;  // far behind (the window was dragged, say): do not race to catch up
      }
    }
    return runner_.LastParameters();
  }

 private:
  void HandleKey(SDL_Keycode key) {
    const KeyEffect effect = EffectOfKey(key);
    switch (effect.action) {
      case KeyAction::kNone:
        return;
      case KeyAction::kQuit:
        quit_ = true;
        return;
      case KeyAction::kPauseOrResume:
        runner_.Send(runner_.Paused() ? "r" : "p");
        break;
      case KeyAction::kSend:
        runner_.Send(effect.command);
        break;
      case KeyAction::kAdjust: {
        // "s" empties the field, as in a game; the fill that follows shows
        // the new numbers at once.
        const Parameters next = Adjusted(ParseParameters(runner_.LastParameters()).value_or(kStartParameters),
                                         effect.field, effect.step);
        runner_.Send(FormatParameters(next));
        runner_.Send("f");
        break;
      }
    }
    UpdateTitle();
  }

  void PressScriptedKeys() {
    for (SDL_Keycode key : keys_) {
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.keysym.sym = key;
      SDL_PushEvent(&event);
    }
  }

  void Present() {
    FrameToRgb(runner_.Frame(), runner_.Screen(), rgb_);
    SDL_UpdateTexture(texture_.get(), nullptr, rgb_.data(), runner_.Screen().width * 3);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
  }

  void UpdateTitle() {
    std::string title = "flakefall-preview | " + std::to_string(runner_.LiveCount()) + " flakes | ";
    title += runner_.LastParameters().empty() ? "no s sent yet" : runner_.LastParameters();
    if (runner_.Paused()) title += " | paused";
    SDL_SetWindowTitle(window_.get(), title.c_str());
  }

  SceneRunner &runner_;
  const WindowOptions &options_;
  std::vector<SDL_Keycode> keys_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  std::vector<uint8_t> rgb_;
  bool quit_ = false;
};

}  // namespace

std::string RunWindow(SceneRunner &runner, const WindowOptions &options) {
  SdlVideo video;
  LiveWindow window(runner, options);
  return window.Run();
}

}  // namespace preview
