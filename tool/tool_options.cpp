/*
 * Turns the words after the program's name into a ToolOptions or an error text. ParseCommandLine
 * walks them once, left to right: the first word that is no option names the command, later ones
 * are files, and an option is looked up in kOptions, checked against the command and applied
 * through its rule's function. The first refusal ends the walk. Rules that need the whole line,
 * such as a missing command or a search mode mixed with chosen transforms, wait for
 * CheckCombinations after the last word.
 */
#include "tool/tool_options.h"

#include <charconv>
#include <string_view>

namespace qpx_tool {
namespace {

// Bit masks of the commands an option belongs to.
constexpr unsigned kEncode = 1u << static_cast<int>(Command::Encode);
constexpr unsigned kDecode = 1u << static_cast<int>(Command::Decode);
constexpr unsigned kInfo = 1u << static_cast<int>(Command::Info);
// Command::None is 0, so bit 0 belongs to no command: the masks are 2, 4 and 8, and kAll is 14. A
// new command has to be added here, or it will refuse even --help.
constexpr unsigned kAll = kEncode | kDecode | kInfo;

constexpr int kMaxJobs = 1024;

// Applies an option (its value, if it takes one); an error text when refused.
using ApplyOption = std::string (*)(ToolOptions&, std::string_view value);

// One row of kOptions. The parser has matched the name, the command and the presence of a value
// before apply runs, so apply judges only the value's content and clashes with earlier options.
struct OptionRule {
  std::string_view name;  // "--filter"
  char shortName;         // 'o', or 0 for none
  bool takesValue;
  unsigned commands;
  ApplyOption apply;
};

// Succeeds only when the whole text is one decimal int: "9" passes, while "9x", "+9", " 9" and
// numbers too large for int fail. Range checks are left to the caller.
bool ParseInt(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end;
}

// Repeating a mode is accepted, a different one refused: --max --zopfli passes because both ask
// for Max, but --best --max gives "--best and --max cannot be combined".
std::string SetMode(ToolOptions& options, EncodeMode mode, std::string_view spelling) {
  EncodeChoices& encode = options.encode;
  if (encode.mode && *encode.mode != mode) {
    return encode.modeOption + " and " + std::string(spelling) + " cannot be combined";
  }
  encode.mode = mode;
  encode.modeOption = spelling;
  return {};
}

std::string ApplyBest(ToolOptions& options, std::string_view) { return SetMode(options, EncodeMode::Best, "--best"); }
std::string ApplyRanked(ToolOptions& options, std::string_view) {
  return SetMode(options, EncodeMode::Ranked, "--ranked");
}
std::string ApplyMax(ToolOptions& options, std::string_view) { return SetMode(options, EncodeMode::Max, "--max"); }
std::string ApplyZopfli(ToolOptions& options, std::string_view) {
  options.encode.zopfli = true;
  return SetMode(options, EncodeMode::Max, "--zopfli");
}

std::string ApplyFilter(ToolOptions& options, std::string_view value) {
  static constexpr std::pair<std::string_view, QpxFilter> kFilters[] = {
      {"none", QpxFilter::None}, {"sub", QpxFilter::Sub}, {"up", QpxFilter::Up}, {"average", QpxFilter::Average}};
  for (const auto& [word, filter] : kFilters) {
    if (value == word) {
      options.encode.filter = filter;
      // Kept apart from the value because none is also the default: without the flag, --filter
      // none would look like no --filter at all, and CheckCombinations could not refuse it beside
      // --best.
      options.encode.transformsGiven = true;
      return {};
    }
  }
  return "--filter takes none, sub, up or average, not '" + std::string(value) + "'";
}

std::string ApplyOrder(ToolOptions& options, std::string_view value) {
  static constexpr std::pair<std::string_view, QpxChannelOrder> kOrders[] = {
      {"none", QpxChannelOrder::None}, {"alpha", QpxChannelOrder::AlphaSort}, {"channels", QpxChannelOrder::ChannelsSort}};
  for (const auto& [word, order] : kOrders) {
    if (value == word) {
      options.encode.order = order;
      options.encode.transformsGiven = true;
      return {};
    }
  }
  return "--order takes none, alpha or channels, not '" + std::string(value) + "'";
}

std::string ApplyLevel(ToolOptions& options, std::string_view value) {
  int level = 0;
  if (!ParseInt(value, level) || level < 0 || level > 9) {
    return "--level takes 0 (stored) to 9, not '" + std::string(value) + "'";
  }
  options.encode.level = level;
  options.encode.transformsGiven = true;
  return {};
}

std::string ApplyOutput(ToolOptions& options, std::string_view value) {
  if (value.empty()) return "-o needs a file or folder name";
  options.output = std::string(value);
  return {};
}

std::string ApplyJobs(ToolOptions& options, std::string_view value) {
  int jobs = 0;
  // 0 is refused although ToolOptions::jobs uses it for one job per core; that meaning is reached
  // only by leaving the option out.
  if (!ParseInt(value, jobs) || jobs < 1 || jobs > kMaxJobs) {
    return "--jobs takes a number from 1 to " + std::to_string(kMaxJobs) + ", not '" + std::string(value) + "'";
  }
  options.jobs = jobs;
  return {};
}

std::string ApplyJson(ToolOptions& options, std::string_view) {
  options.json = true;
  return {};
}

std::string ApplyHelp(ToolOptions& options, std::string_view) {
  options.help = true;
  return {};
}

std::string ApplyVersion(ToolOptions& options, std::string_view) {
  options.version = true;
  return {};
}

constexpr OptionRule kOptions[] = {
    {"--help", 'h', false, kAll, ApplyHelp},
    {"--version", 0, false, kAll, ApplyVersion},
    {"--output", 'o', true, kEncode | kDecode, ApplyOutput},
    {"--jobs", 'j', true, kAll, ApplyJobs},
    {"--best", 0, false, kEncode, ApplyBest},
    {"--ranked", 0, false, kEncode, ApplyRanked},
    {"--max", 0, false, kEncode, ApplyMax},
    {"--zopfli", 0, false, kEncode, ApplyZopfli},
    {"--filter", 0, true, kEncode, ApplyFilter},
    {"--order", 0, true, kEncode, ApplyOrder},
    {"--level", 0, true, kEncode, ApplyLevel},
    {"--json", 0, false, kInfo, ApplyJson},
};

unsigned MaskOf(Command command) { return 1u << static_cast<int>(command); }

Command CommandNamed(std::string_view word) {
  for (const Command command : {Command::Encode, Command::Decode, Command::Info}) {
    if (word == CommandName(command)) return command;
  }
  return Command::None;
}

// After every word is read: the combinations no single option can refuse.
std::string CheckCombinations(const ToolOptions& options) {
  if (options.help || options.version) return {};
  if (options.command == Command::None) return "no command given";
  if (options.files.empty()) return std::string("no files given to ") + CommandName(options.command);
  const EncodeChoices& encode = options.encode;
  // Checked at the end so that word order does not matter: --level 5 --max and --max --level 5 are
  // both refused.
  if (encode.transformsGiven && encode.mode && *encode.mode != EncodeMode::Chosen) {
    return encode.modeOption + " cannot be combined with --filter, --order or --level";
  }
  return {};
}

}  // namespace

const char* CommandName(Command command) {
  switch (command) {
    case Command::Encode: return "encode";
    case Command::Decode: return "decode";
    case Command::Info: return "info";
    case Command::None: break;
  }
  return "";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  ToolOptions& options = parsed.options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // A lone "-" is too short for an option and counts as a plain word. After "--" every word
    // does, so a file named -x.png can be given.
    const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
    if (!isOption) {
      if (options.command == Command::None) {
        options.command = CommandNamed(word);
        if (options.command == Command::None) {
          parsed.error = "unknown command '" + std::string(word) + "'";
          return parsed;
        }
      } else {
        options.files.emplace_back(word);
      }
      continue;
    }
    if (word == "--") {
      // Ends the options, not the search for a command: in "qpx -- info a.qpx", info is still the
      // command.
      optionsEnded = true;
      continue;
    }
    // Find the option and where its value, if glued on, begins.
    const OptionRule* option = nullptr;
    std::optional<std::string_view> gluedValue;
    for (const OptionRule& candidate : kOptions) {
      if (word.starts_with("--")) {
        // "--level=9" splits into --level and 9, and "--output=" yields an empty value that still
        // counts as given. The short form drops no "=": "-j4" gives 4, but "-j=4" gives "=4",
        // which ApplyJobs refuses.
        const std::string_view name = word.substr(0, word.find('='));
        if (name != candidate.name) continue;
        if (name.size() < word.size()) gluedValue = word.substr(name.size() + 1);
      } else {
        if (candidate.shortName == 0 || word[1] != candidate.shortName) continue;
        if (word.size() > 2) gluedValue = word.substr(2);
      }
      option = &candidate;
      break;
    }
    if (option == nullptr) {
      parsed.error = "unknown option '" + std::string(word) + "'";
      return parsed;
    }
    // Options for every command may come before the command; others only after it.
    const unsigned allowed = options.command == Command::None ? kAll : MaskOf(options.command);
    // Before the command, allowed is kAll, so the first test passes every option and the second
    // decides: "--jobs 4 encode" is accepted, "--json info" is not.
    if ((option->commands & allowed) == 0 || (options.command == Command::None && option->commands != kAll)) {
      parsed.error = std::string(option->name) + " is no option of " +
                     (options.command == Command::None ? std::string("qpx without a command")
                                                       : std::string(CommandName(options.command)));
      return parsed;
    }
    std::string_view value;
    if (option->takesValue) {
      if (gluedValue) {
        value = *gluedValue;
      } else if (i + 1 < words.size()) {
        // The next word is taken even when it starts with a dash, so "--level -1" ends in
        // ApplyLevel's message. The increment keeps the loop from reading the value again as a
        // file.
        value = words[++i];
      } else {
        parsed.error = std::string(option->name) + " needs a value";
        return parsed;
      }
    } else if (gluedValue) {
      // Short options cannot be bundled: in "-hj", j is read as a value glued to --help and
      // refused here.
      parsed.error = std::string(option->name) + " takes no value";
      return parsed;
    }
    // Earlier options stay applied after a refusal, so callers have to test error before using
    // options.
    parsed.error = option->apply(options, value);
    if (!parsed.error.empty()) return parsed;
  }
  parsed.error = CheckCombinations(options);
  return parsed;
}

}  // namespace qpx_tool
