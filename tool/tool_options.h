// The qpx tool's command line: a command, its options and its files.
//
//   qpx encode IN... [-o OUT] [--ranked | --max [--zopfli] | --best | --filter F --order O --level N] [--jobs N]
//   qpx decode IN.qpx... [-o OUT] [--jobs N]
//   qpx info FILE... [--json] [--jobs N]
//
// Options and files may come in any order; "--" ends the options. Options
// take their value as the next word or after "=" ("--level=9"), short ones
// also glued on ("-j4").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qpx/format.h"

namespace qpx_tool {

enum class Command { None, Encode, Decode, Info };

// How `encode` picks the transforms of each file.
enum class EncodeMode {
  Ranked,  // the ranked search over all 12 filters and orders (the default)
  Max,     // the ranked search, then stronger compressors on its winner
  Best,    // the converter's five-trial smallest-output search
  Chosen,  // the filter, channel order and level of the command line
};

struct EncodeChoices {
  std::optional<EncodeMode> mode;  // the mode option given, if any
  std::string modeOption;          // its spelling, for messages
  bool transformsGiven = false;    // --filter, --order or --level
  QpxFilter filter = QpxFilter::None;
  QpxChannelOrder order = QpxChannelOrder::None;
  int level = 9;  // 0 stored, 1 ... 9 zlib
  bool zopfli = false;  // Max: zopfli too
};

struct ToolOptions {
  Command command = Command::None;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  std::optional<std::string> output;
  int jobs = 0;  // 0: one for each core
  bool json = false;
  EncodeChoices encode;
};

struct ParsedCommandLine {
  ToolOptions options;
  std::string error;  // empty when the command line is usable
};

// The words after the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words);

// The name a command is written with ("encode"), or "" for none.
const char* CommandName(Command command);

}  // namespace qpx_tool
