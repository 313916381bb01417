// Where `encode` and `decode` write each file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qpx_tool {

// Paths are UTF-8 text throughout the programs; these convert them for
// std::filesystem, which on some systems takes another encoding for char.
std::filesystem::path FileSystemPath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// The path with its extension replaced by `extension` ("a.png" gives "a.qpx",
// "archive.tar.gz" gives "archive.tar.qpx"); a file name without a dot gets
// "." and the extension appended.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

struct OutputPlan {
  std::vector<std::string> paths;  // one for each input, in order
  std::string folderToMake;        // a folder to create before writing, or ""
  std::string error;               // why the inputs cannot be written as asked
};

// Without `output`, each file goes beside its input. With it, one input goes
// to that file (or into it, when it is an existing folder or ends with "/"),
// several inputs into that folder, made if missing. Two inputs that would
// write the same file are refused.
OutputPlan PlanOutputs(const std::vector<std::string>& inputs, const std::string* output, std::string_view extension);

// Creates the plan's folder, if any; the error text when that fails.
std::string MakeOutputFolder(const OutputPlan& plan);

}  // namespace qpx_tool
