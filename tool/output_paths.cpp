/*
 * Works out the output path of each input before anything is written, so that a bad request is
 * refused as a whole. PlanOutputs looks at the file system but changes nothing: it records a
 * folder still to be made, and MakeOutputFolder has to create it before the first write. Text
 * becomes a std::filesystem path through FileSystemPath and comes back through Utf8Path.
 */
#include "tool/output_paths.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "platform/paths.h"

namespace qpx_tool {
namespace fs = std::filesystem;

std::filesystem::path FileSystemPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  const std::optional<platform::ExtensionSpan> span = platform::FindExtension(path);
  if (!span) return result.append(".").append(extension);
  result.replace(span->start, span->length, extension);
  return result;
}

OutputPlan PlanOutputs(const std::vector<std::string>& inputs, const std::string* output, std::string_view extension) {
  OutputPlan plan;
  bool intoFolder = false;
  if (output != nullptr) {
    std::error_code error;
    const bool isFolder = fs::is_directory(FileSystemPath(*output), error);
    intoFolder = inputs.size() > 1 || isFolder || output->ends_with('/');
    if (intoFolder && !isFolder) {
      if (fs::exists(FileSystemPath(*output), error)) {
        plan.error = *output + " is not a folder";
        return plan;
      }
      plan.folderToMake = *output;
    }
  }
  std::map<std::string, std::size_t> writers;  // output path -> first input writing it
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string path;
    if (output == nullptr) {
      path = ReplaceExtension(inputs[i], extension);
    } else if (intoFolder) {
      // Only the file name is kept: art/a.png encoded into out becomes out/a.qpx, so equal names
      // from different folders collide below.
      const std::string name = Utf8Path(FileSystemPath(inputs[i]).filename());
      path = Utf8Path(FileSystemPath(*output) / FileSystemPath(ReplaceExtension(name, extension)));
    } else {
      path = *output;
    }
    // On a clash emplace keeps the first entry, so earlier leads to the input that claimed the
    // path: a.png and a.bmp both become a.qpx. The key is a copy, which leaves path free to be
    // moved from afterwards.
    const auto [earlier, isNew] = writers.emplace(path, i);
    if (!isNew) {
      plan.error = inputs[earlier->second] + " and " + inputs[i] + " would both be written to " + path;
      return plan;
    }
    plan.paths.push_back(std::move(path));
  }
  return plan;
}

std::string MakeOutputFolder(const OutputPlan& plan) {
  if (plan.folderToMake.empty()) return {};
  std::error_code error;
  // Makes missing parent folders too, and reports no error when the folder exists by now.
  fs::create_directories(FileSystemPath(plan.folderToMake), error);
  if (error) return "cannot make the folder " + plan.folderToMake + ": " + error.message();
  return {};
}

}  // namespace qpx_tool
