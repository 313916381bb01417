// QpxViewer: shows one QPX file in a window of the picture's size.
#include <string>
#include <vector>

#include "platform/program_parameters.h"
#include "platform/window_system.h"
#include "viewer/viewer_run.h"

int main(int argc, char** argv) {
  // The window system first: on Windows it starts the common controls and
  // COM for this thread before the parameters are read.
  const std::unique_ptr<platform::WindowSystem> windowSystem = platform::StartWindowSystem("QpxViewer");
  // The path is the first word; a quoted path runs to the next quote, a
  // backslash before it included.
  const std::vector<std::string> parameters =
      platform::ProgramParameters(argc, argv, platform::CommandLineRule::QuotedWords);
  return viewer::RunViewer(parameters, *windowSystem);
}
