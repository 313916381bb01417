// The window system on Win32.
//
// The viewer window is a top-level window of a class of our own whose
// background brush is the dialog face colour; the image view is a child
// window at a fixed place and size that erases itself with the same brush and
// blends the picture over it with AlphaBlend from a premultiplied 32-bit DIB
// section, made once when the view is placed. Close requests of every kind
// (close button, system menu, Alt+F4, WM_CLOSE from another program) reach
// the window as WM_CLOSE, which only records the request; every other
// message goes to DefWindowProcW.
#include "platform/window_system.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <memory>

#include "platform/image_facility.h"
#include "platform/win32/picture_bitmap.h"
#include "platform/win32/wide_text.h"
#include "platform/window_picture.h"

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"QpxViewerWindow";
constexpr wchar_t kViewClass[] = L"QpxImageView";

// Caption, system menu with its close button, minimise button and sizing
// border; no maximise button (which also greys Maximize in the system menu).
// The window leaves the view's area to the view.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;
constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE;

// Sides a window can have: window coordinates travel in 16-bit halves of a
// message parameter (WM_SIZE, WM_MOVE).
constexpr int kLargestSide = 32767;

HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }

// --- Image view ------------------------------------------------------------

LRESULT CALLBACK ViewProcedure(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  } else if (message == WM_PAINT) {
    // The class brush has erased the area already (WM_ERASEBKGND); the
    // picture goes over it.
    PAINTSTRUCT paint;
    if (HDC target = BeginPaint(view, &paint)) {
      const auto* picture = reinterpret_cast<const win32::PictureBitmap*>(GetWindowLongPtrW(view, GWLP_USERDATA));
      if (picture != nullptr) picture->Draw(target, paint.rcPaint);
      EndPaint(view, &paint);
    }
    return 0;
  }
  return DefWindowProcW(view, message, wParam, lParam);
}

// --- Viewer window -----------------------------------------------------------

class Win32ViewerWindow final : public ViewerWindow {
 public:
  Win32ViewerWindow() = default;
  ~Win32ViewerWindow() override;
  Win32ViewerWindow(const Win32ViewerWindow&) = delete;
  Win32ViewerWindow& operator=(const Win32ViewerWindow&) = delete;

  // Creates the window with a client area of the given size and shows it;
  // false when the system refuses the window.
  bool Open(int clientWidth, int clientHeight, std::string_view title);

  bool ShowImageView(int x, int y, int width, int height, Image* image) override;
  WindowEvent WaitForEvent() override;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND window_ = nullptr;
  HWND view_ = nullptr;  // a child of window_, destroyed with it
  std::unique_ptr<win32::PictureBitmap> picture_;
  bool closeRequested_ = false;
  bool gone_ = false;  // destroyed by the system or the thread's queue ended
};

LRESULT CALLBACK Win32ViewerWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32ViewerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == WM_CLOSE) {
      // A request only: the window stays until the program ends. A WM_CLOSE
      // sent from another thread or program is handled inside GetMessageW,
      // which would go on waiting: a posted message of our own ends the wait.
      self->closeRequested_ = true;
      PostMessageW(window, WM_NULL, 0, 0);
      return 0;
    }
    if (message == WM_DESTROY) self->gone_ = true;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool Win32ViewerWindow::Open(int clientWidth, int clientHeight, std::string_view title) {
  RECT frame{0, 0, clientWidth, clientHeight};
  if (!AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle)) return false;
  const std::wstring caption = win32::WideFromText(title);
  window_ = CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, ThisModule(), this);
  if (window_ == nullptr) return false;

  // Where the window's frame differs from the system's metrics (a monitor of
  // another DPI, a caption the system drew taller), the client area is set
  // right once by the difference; what the system's minimum and maximum
  // window sizes then allow is accepted as it comes.
  RECT client{};
  RECT outer{};
  if (GetClientRect(window_, &client) && GetWindowRect(window_, &outer) &&
      (client.right != clientWidth || client.bottom != clientHeight)) {
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + clientWidth - client.right,
                 outer.bottom - outer.top + clientHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  return true;
}

Win32ViewerWindow::~Win32ViewerWindow() {
  if (window_ != nullptr && !gone_) {
    // The view goes with its parent; no message reaches this object after.
    DestroyWindow(window_);
  }
  // picture_ goes last: the view painted from it until now.
}

bool Win32ViewerWindow::ShowImageView(int x, int y, int width, int height, Image* image) {
  if (gone_ || view_ != nullptr || image == nullptr || width < 1 || height < 1) return false;
  std::unique_ptr<win32::PictureBitmap> picture = win32::PictureBitmap::FromImage(image);
  if (picture == nullptr) return false;
  view_ = CreateWindowExW(0, kViewClass, L"", kViewStyle, x, y, width, height, window_, nullptr, ThisModule(),
                          picture.get());
  if (view_ == nullptr) return false;
  picture_ = std::move(picture);
  return true;
}

WindowEvent Win32ViewerWindow::WaitForEvent() {
  if (!gone_ && !closeRequested_) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      gone_ = true;  // WM_QUIT, or no queue left to wait on
    } else {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (gone_) return WindowEvent::Close;
  if (closeRequested_) {
    closeRequested_ = false;
    return WindowEvent::Close;
  }
  return WindowEvent::Other;
}

// --- Window system -----------------------------------------------------------

class Win32WindowSystem final : public WindowSystem {
 public:
  Win32WindowSystem() {
    // Visual styles for the message boxes (the manifest asks for version 6
    // of the common controls), and COM for whatever the shell loads into the
    // thread.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = Win32ViewerWindow::Procedure;
    window.hInstance = ThisModule();
    window.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    window.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = kWindowClass;
    windowClass_ = RegisterClassExW(&window) != 0;

    WNDCLASSEXW view = window;
    view.lpfnWndProc = ViewProcedure;
    view.hIcon = nullptr;
    view.hIconSm = nullptr;
    view.lpszClassName = kViewClass;
    viewClass_ = RegisterClassExW(&view) != 0;
  }

  ~Win32WindowSystem() override {
    if (viewClass_) UnregisterClassW(kViewClass, ThisModule());
    if (windowClass_) UnregisterClassW(kWindowClass, ThisModule());
    if (comStarted_) CoUninitialize();
  }

  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  void ShowErrorMessageBox(std::string_view title, std::string_view text) override {
    MessageBoxW(nullptr, win32::WideFromText(text).c_str(), win32::WideFromText(title).c_str(), MB_OK | MB_ICONERROR);
  }

  std::unique_ptr<ViewerWindow> OpenViewerWindow(int clientWidth, int clientHeight, std::string_view title) override {
    if (!windowClass_ || !viewClass_) return nullptr;
    if (clientWidth < 1 || clientHeight < 1 || clientWidth > kLargestSide || clientHeight > kLargestSide) {
      return nullptr;
    }
    auto window = std::make_unique<Win32ViewerWindow>();
    if (!window->Open(clientWidth, clientHeight, title)) return nullptr;
    return window;
  }

 private:
  bool comStarted_ = false;
  bool windowClass_ = false;
  bool viewClass_ = false;
};

}  // namespace

// The program's name is its file's: Windows names windows by their class.
std::unique_ptr<WindowSystem> StartWindowSystem(const std::string&) {
  return std::make_unique<Win32WindowSystem>();
}

}  // namespace platform
