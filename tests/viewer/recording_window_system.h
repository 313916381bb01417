// A stand-in for the window system that records what the viewer asks of it,
// one line per operation, and answers from a script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "platform/window_system.h"

namespace qpx_test {

class RecordingWindowSystem : public platform::WindowSystem {
 public:
  // What the stand-in answers.
  bool windowOpens = true;
  bool viewIsCreated = true;
  std::vector<platform::WindowEvent> events;  // returned in turn; Close once they run out

  // "box <title>|<text>", "open <W>x<H> <title> (<n> images)",
  // "view <x>,<y> <W>x<H>", "wait -> close|other", "destroy window".
  std::vector<std::string> calls;
  // The BGRA pixels of the image the view was given, read while it was shown.
  std::vector<std::uint8_t> shownPixels;

  void ShowErrorMessageBox(std::string_view title, std::string_view text) override {
    calls.push_back("box " + std::string(title) + "|" + std::string(text));
  }

  std::unique_ptr<platform::ViewerWindow> OpenViewerWindow(int clientWidth, int clientHeight,
                                                           std::string_view title) override {
    calls.push_back("open " + std::to_string(clientWidth) + "x" + std::to_string(clientHeight) + " " +
                    std::string(title) + " (" + std::to_string(platform::ImageCount()) + " images)");
    if (!windowOpens) return nullptr;
    return std::make_unique<Window>(*this);
  }

 private:
  class Window : public platform::ViewerWindow {
   public:
    explicit Window(RecordingWindowSystem& system) : system_(system) {}
    ~Window() override { system_.calls.push_back("destroy window"); }

    bool ShowImageView(int x, int y, int width, int height, platform::Image* image) override {
      system_.calls.push_back("view " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                              "x" + std::to_string(height));
      QpxBlock pixels = ImageToBgra(image);
      if (pixels) system_.shownPixels.assign(pixels.data(), pixels.data() + pixels.size());
      return system_.viewIsCreated;
    }

    platform::WindowEvent WaitForEvent() override {
      const bool close = next_ >= system_.events.size() || system_.events[next_] == platform::WindowEvent::Close;
      ++next_;
      system_.calls.push_back(close ? "wait -> close" : "wait -> other");
      return close ? platform::WindowEvent::Close : platform::WindowEvent::Other;
    }

   private:
    RecordingWindowSystem& system_;
    std::size_t next_ = 0;
  };
};

}  // namespace qpx_test
