#include "viewer/viewer_run.h"

#include <memory>

#include "bridge/qpx_image.h"
#include "qpx/codec.h"
#include "platform/image_facility.h"
#include "platform/paths.h"

namespace viewer {

int RunViewer(const std::vector<std::string>& parameters, platform::WindowSystem& windowSystem) {
  constexpr int kExitCode = 0;
  const std::string path = parameters.empty() ? std::string() : parameters.front();
  if (path.empty()) {
    windowSystem.ShowErrorMessageBox(kMessageBoxTitle, kNoFileText);
    return kExitCode;
  }
  // Judged on the name alone: the contents are the loader's business.
  if (platform::LowerCaseAscii(platform::ExtensionOf(path)) != kAcceptedExtension) {
    windowSystem.ShowErrorMessageBox(kMessageBoxTitle, kWrongTypeText);
    return kExitCode;
  }
  // The picture is complete before any window opens. Sides beyond 32767,
  // which the image facility cannot hold, fail here too.
  platform::ImagePtr image(LoadQpxImage(path));
  if (image == nullptr) {
    windowSystem.ShowErrorMessageBox(kMessageBoxTitle, kCannotLoadText);
    return kExitCode;
  }
  const int width = platform::ImageWidth(image.get());
  const int height = platform::ImageHeight(image.get());

  std::unique_ptr<platform::ViewerWindow> window =
      windowSystem.OpenViewerWindow(width, height, std::string(kWindowTitlePrefix) + path);
  // Without a window no close request can come: the run ends at once.
  if (window != nullptr) {
    // Without a view the window shows only its background and closes as usual.
    window->ShowImageView(0, 0, width, height, image.get());
    while (window->WaitForEvent() != platform::WindowEvent::Close) {
    }
  }

  // The end: the window with its view first, then the picture.
  window.reset();
  image.reset();
  return kExitCode;
}

}  // namespace viewer
