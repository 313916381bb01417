// The converter's console texts, written exactly as users and scripts know them.
#pragma once

#include <string_view>

#include "qpx/format.h"

namespace converter::messages {

inline constexpr std::string_view kHeader[] = {
    "QPX Converter v0.01",
    "",
    "Command line using: QpxConverter.exe ListFile [/Auto] [/Quiet]",
    "",
    "Supported input formats: BMP, PNG, TIFF, JPEG, JPEG2000",
    "Supported output formats: QPX",
    "",
};

inline constexpr std::string_view kNoListFile = "Error: No list file as parameter.";
inline constexpr std::string_view kReadingListFile = "Reading list file...";
inline constexpr std::string_view kCannotOpenListFile = "Error: Can't open list file";
inline constexpr std::string_view kDone = "Done";
inline constexpr std::string_view kConverting = "Converting ";
inline constexpr std::string_view kConvertingEnd = "...";
inline constexpr std::string_view kCannotLoad = "Error: Can't load image from file.";
inline constexpr std::string_view kCannotConvert = "Error: Can't convert image.";
inline constexpr std::string_view kPressToExit = "Press any key to exit.";
inline constexpr std::string_view kPressToContinue = "Press any key to continue.";

// What follows the length in a trial line of the smallest-output search.
constexpr std::string_view TrialText(QpxTrial trial) {
  switch (trial) {
    case QpxTrial::Plain: return " byte: Size of QPX without filter and transformation.";
    case QpxTrial::AlphaSorted: return " byte: Size of QPX With alpha sort transformation.";
    case QpxTrial::SubFiltered: return " byte: Size of QPX With sub filter.";
    case QpxTrial::UpFiltered: return " byte: Size of QPX With up filter.";
    case QpxTrial::AverageFiltered: return " byte: Size of QPX With average filter.";
  }
  return "";
}

}  // namespace converter::messages
