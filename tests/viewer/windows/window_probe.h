// What a test sees of and does to the windows of another program, by the
// means any Windows program has: the window list, window texts and classes,
// and the screen's pixels.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qpx_test {

// Pixels of a screen area, 0xRRGGBB, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The visible top-level windows of the process.
std::vector<HWND> VisibleTopLevels(DWORD processId);
// Waits until the process has a visible top-level window with exactly this
// title; nullptr when the time is up.
HWND WaitForTopLevel(DWORD processId, const std::wstring& title, std::chrono::milliseconds timeout);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// The direct children of the window, in their Z order.
std::vector<HWND> Children(HWND window);
// The window's rectangle in its parent's client coordinates (in screen
// coordinates for a top-level window).
RECT PlaceInParent(HWND window);

// The window's client area as the screen shows it; empty when it cannot be
// read.
Screenshot CaptureClient(HWND window);
// A screen rectangle as the screen shows it.
Screenshot CaptureScreen(const RECT& area);
// Takes screenshots of the client area until `accept` holds for one; the
// last one either way, with `accepted` telling which.
Screenshot WaitForClient(HWND window, const std::function<bool(const Screenshot&)>& accept,
                         std::chrono::milliseconds timeout, bool& accepted);
bool WritePng(const std::string& path, const Screenshot& shot);

// The system's dialog face colour, 0xRRGGBB.
std::uint32_t FaceColour();

}  // namespace qpx_test
