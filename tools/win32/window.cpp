// The live window on Windows: the Win32 face of LiveSession (live.h), which
// plays the scene and does what the keys say. This file opens a plain
// window, paces the frames with a timer, shows each frame with the numbers
// panel over it in WM_PAINT, maps WM_CHAR and WM_KEYDOWN to the neutral key
// names and puts the lines the copy key asks for on the Windows clipboard.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "console.h"
#include "flakefall.h"
#include "frontend.h"
#include "live.h"
#include "picture.h"
#include "text.h"

namespace tools::desktop {
namespace {

constexpr wchar_t kClassName[] = L"flakefall-preview";
constexpr UINT_PTR kTimerId = 1;
// The timer only wakes the loop; frames are counted from the clock, so the
// coarse steps of a Windows timer (15.6 ms) neither slow nor speed the snow.
constexpr UINT kTimerMilliseconds = 5;
// Far behind (the window was dragged, say): do not race to catch up.
constexpr int64_t kMostFramesAtOnce = 4;

int64_t Counter() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

int64_t CounterFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// The neutral name (keys.h) of a typed character, if a key has it.
std::optional<std::string> KeyNameOfCharacter(wchar_t character) {
  if (character == L' ') return "space";
  if (character == L'\t') return "tab";
  if (character == 0x1b) return "escape";
  if (character > L' ' && character < 0x7f) return std::string(1, static_cast<char>(character));
  return std::nullopt;
}

// Keys that type no character. The keypad's + and - type theirs, and arrive
// as characters.
std::optional<std::string> KeyNameOfVirtualKey(WPARAM key) {
  switch (key) {
    case VK_UP:
      return "up";
    case VK_DOWN:
      return "down";
    case VK_LEFT:
      return "left";
    case VK_RIGHT:
      return "right";
    default:
      return std::nullopt;
  }
}

// Text on the clipboard, as Notepad would put it there (CRLF line ends);
// it stays there after the program ends.
bool CopyToClipboard(HWND owner, const std::string &text) {
  std::wstring wide;
  for (const wchar_t c : win32::Widen(text)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return false;
  void *target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (OpenClipboard(owner) == 0) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(memory);  // the clipboard owns it only once placed
  return placed;
}

RECT WorkArea() {
  RECT work{0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The room on the desktop for the client area, beside the window's frame.
Size ClientRoom(const RECT &work, DWORD style) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRect(&frame, style, FALSE);
  return Size{std::max<LONG>(1, (work.right - work.left) - (frame.right - frame.left)),
              std::max<LONG>(1, (work.bottom - work.top) - (frame.bottom - frame.top))};
}

// Where the frame goes in the client area: centred, as large as fits in its
// own proportions; exactly its own size when the client area is that size.
RECT ShownRect(const RECT &client, Size screen) {
  const LONG width = client.right - client.left;
  const LONG height = client.bottom - client.top;
  if (width == screen.width && height == screen.height) return RECT{0, 0, width, height};
  const double scale =
      std::min(static_cast<double>(width) / screen.width, static_cast<double>(height) / screen.height);
  const LONG shownWidth = static_cast<LONG>(screen.width * scale);
  const LONG shownHeight = static_cast<LONG>(screen.height * scale);
  const LONG left = (width - shownWidth) / 2;
  const LONG top = (height - shownHeight) / 2;
  return RECT{left, top, left + shownWidth, top + shownHeight};
}

class LiveWindow {
 public:
  LiveWindow(SceneRunner &runner, const WindowOptions &options)
      : runner_(runner), options_(options), session_(runner, options) {
    const Size screen = runner.Screen();
    stride_ = FlakefallPictureStride(screen.width);
    padded_.assign(stride_ * static_cast<size_t>(screen.height), 0);
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = screen.width;
    info_.bmiHeader.biHeight = screen.height;  // positive: lowest row first, as in the frame
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = 24;
    info_.bmiHeader.biCompression = BI_RGB;

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &LiveWindow::Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error("cannot open a window: " + win32::LastErrorText());
    }
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const RECT work = WorkArea();
    const WindowFit fit = FitWindow(screen, ClientRoom(work, style));
    if (fit.percent < 100) session_.SetShownPercent(fit.percent);
    RECT outer{0, 0, fit.size.width, fit.size.height};
    AdjustWindowRect(&outer, style, FALSE);
    const LONG width = outer.right - outer.left;
    const LONG height = outer.bottom - outer.top;
    // Centred on the desktop, the title bar always on it.
    const LONG left = work.left + std::max<LONG>(0, (work.right - work.left - width) / 2);
    const LONG top = work.top + std::max<LONG>(0, (work.bottom - work.top - height) / 2);
    window_ = CreateWindowExW(0, kClassName, L"flakefall-preview", style, left, top, width, height, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr) throw std::runtime_error("cannot open a window: " + win32::LastErrorText());
  }

  ~LiveWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  LiveWindow(const LiveWindow &) = delete;
  LiveWindow &operator=(const LiveWindow &) = delete;

  std::string Run() {
    frequency_ = CounterFrequency();
    start_ = Counter();
    NextFrame();  // the first frame, for the first paint
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    if (SetTimer(window_, kTimerId, kTimerMilliseconds, nullptr) == 0) {
      throw std::runtime_error("cannot start the window's timer: " + win32::LastErrorText());
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    window_ = nullptr;  // destroyed on the way out of the loop
    if (failure_) std::rethrow_exception(failure_);
    if (!closingNote_.empty()) std::cout << closingNote_ << "\n";
    return runner_.LastParameters();
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<LiveWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // Nothing may unwind through Windows' own frames: a failure closes the
    // window and is thrown again once the message loop has ended.
    try {
      return self->Handle(window, message, wParam, lParam);
    } catch (...) {
      if (!self->failure_) self->failure_ = std::current_exception();
      self->Close();
      return 0;
    }
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_TIMER:
        if (wParam == kTimerId) FramesDue();
        return 0;
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // Paint covers every pixel; erasing first would flicker
      case WM_CHAR:
        Press(KeyNameOfCharacter(static_cast<wchar_t>(wParam)));
        return 0;
      case WM_KEYDOWN:
        Press(KeyNameOfVirtualKey(wParam));
        return DefWindowProcW(window, message, wParam, lParam);
      case WM_DESTROY:
        KillTimer(window, kTimerId);
        KeepLinesWithoutConsole();
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void Press(const std::optional<std::string> &key) {
    if (!key || closing_) return;
    session_.PressKey(*key);
    AfterChange();
  }

  // Every frame the clock says is due by now, at options.fps a second.
  void FramesDue() {
    const int64_t due = 1 + (Counter() - start_) * options_.fps / frequency_;
    if (due - frames_ > kMostFramesAtOnce) frames_ = due - kMostFramesAtOnce;
    while (frames_ < due && !closing_) NextFrame();
  }

  void NextFrame() {
    session_.Advance();
    ++frames_;
    if (const std::optional<std::string> lines = session_.TakeCopyRequest()) {
      session_.CopyDone(CopyToClipboard(window_, *lines));
    }
    // GDI wants every row to start on a 4-byte boundary; the plug-in's
    // frame rows are exactly width * 3 bytes apart.
    const Size screen = runner_.Screen();
    const std::vector<uint8_t> &frame = runner_.Frame();
    const size_t row = static_cast<size_t>(screen.width) * 3;
    for (size_t r = 0; r < static_cast<size_t>(screen.height); ++r) {
      std::copy_n(frame.data() + r * row, row, padded_.data() + r * stride_);
    }
    // The panel goes over the copy shown, never over the frame itself; the
    // copy is stored lowest row first, like the frame.
    const auto stride = static_cast<ptrdiff_t>(stride_);
    session_.DrawPanel(
        PanelImage{padded_.data() + (screen.height - 1) * stride, -stride, screen, /*bgr=*/true});
    InvalidateRect(window_, nullptr, FALSE);
    AfterChange();
  }

  void AfterChange() {
    if (session_.Over()) return Close();
    if (const std::optional<std::string> title = session_.TakeTitle()) {
      SetWindowTextW(window_, win32::Widen(*title).c_str());
    }
  }

  void Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    const Size screen = runner_.Screen();
    RECT client;
    GetClientRect(window_, &client);
    const RECT shown = ShownRect(client, screen);
    if (shown.right - shown.left == screen.width && shown.bottom - shown.top == screen.height) {
      SetDIBitsToDevice(dc, shown.left, shown.top, static_cast<DWORD>(screen.width),
                        static_cast<DWORD>(screen.height), 0, 0, 0, static_cast<UINT>(screen.height),
                        padded_.data(), &info_, DIB_RGB_COLORS);
    } else {
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchDIBits(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, 0, 0,
                    screen.width, screen.height, padded_.data(), &info_, DIB_RGB_COLORS, SRCCOPY);
    }
    // Black bars where the window's proportions differ from the frame's.
    const auto bar = [&](LONG left, LONG top, LONG right, LONG bottom) {
      const RECT area{left, top, right, bottom};
      if (left < right && top < bottom) FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    bar(client.left, client.top, client.right, shown.top);
    bar(client.left, shown.bottom, client.right, client.bottom);
    bar(client.left, shown.top, shown.left, shown.bottom);
    bar(shown.right, shown.top, client.right, shown.bottom);
    EndPaint(window_, &paint);
  }

  // Without a console the lines would be gone with the closing message:
  // they are left on the clipboard too, ready to paste into a game script.
  // The clipboard takes text only from a window, so this is done while the
  // window still exists.
  void KeepLinesWithoutConsole() {
    const std::string lines = session_.LinesInForce();
    if (!win32::TextGoesToMessageBox() || lines.empty()) return;
    closingNote_ = CopyToClipboard(window_, lines) ? "The lines in force, also left on the clipboard:"
                                                   : "The lines in force:";
  }

  void Close() {
    if (closing_) return;
    closing_ = true;
    DestroyWindow(window_);
  }

  SceneRunner &runner_;
  const WindowOptions &options_;
  LiveSession session_;
  HWND window_ = nullptr;
  BITMAPINFO info_{};
  size_t stride_ = 0;
  std::vector<uint8_t> padded_;
  int64_t frequency_ = 1;
  int64_t start_ = 0;
  int64_t frames_ = 0;
  bool closing_ = false;
  std::string closingNote_;
  std::exception_ptr failure_;
};

}  // namespace

std::string RunWindow(SceneRunner &runner, const WindowOptions &options) {
  LiveWindow window(runner, options);
  return window.Run();
}

}  // namespace tools::desktop
