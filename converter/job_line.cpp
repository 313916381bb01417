#include "converter/job_line.h"

#include <string>
#include <vector>

#include "converter/integers.h"
#include "converter/words.h"

namespace converter {

namespace {

enum class OptionKind { Output, Best, Filter, Order, Method, Level };

struct Option {
  std::string_view word;
  std::string_view shortWord;
  OptionKind kind;
  int value;  // the field's new value for Filter, Order and Method
};

constexpr Option kOptions[] = {
    {"/output", "/o", OptionKind::Output, 0},
    {"/best", "/b", OptionKind::Best, 1},
    {"/subfilter", "/sf", OptionKind::Filter, static_cast<int>(QpxFilter::Sub)},
    {"/upfilter", "/uf", OptionKind::Filter, static_cast<int>(QpxFilter::Up)},
    {"/averagefilter", "/af", OptionKind::Filter, static_cast<int>(QpxFilter::Average)},
    {"/alphasort", "/as", OptionKind::Order, static_cast<int>(QpxChannelOrder::AlphaSort)},
    {"/channelssort", "/cs", OptionKind::Order, static_cast<int>(QpxChannelOrder::ChannelsSort)},
    {"/zlibcompress", "/zc", OptionKind::Method, static_cast<int>(QpxMethod::Zlib)},
    {"/quorcompress", "/qc", OptionKind::Method, static_cast<int>(QpxMethod::Quor)},
    {"/compressionlevel", "/cl", OptionKind::Level, 0},
};

const Option* FindOption(std::string_view lowerWord) {
  for (const Option& option : kOptions) {
    if (lowerWord == option.word || lowerWord == option.shortWord) return &option;
  }
  return nullptr;
}

}  // namespace

ConversionJob ParseJobLine(std::string_view line) {
  ConversionJob job;
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return job;
  // The word after a value option, consumed whatever it says; empty when the option is the last word.
  auto valueAfter = [&words](std::size_t& k) { return ++k < words.size() ? std::move(words[k]) : std::string(); };
  job.inputPath = std::move(words[0]);
  for (std::size_t k = 1; k < words.size(); ++k) {
    const Option* option = FindOption(LowerCaseAscii(words[k]));
    if (option == nullptr) continue;
    switch (option->kind) {
      case OptionKind::Output:
        job.outputPath = valueAfter(k);
        break;
      case OptionKind::Level:
        job.level = ParseInteger(valueAfter(k));
        break;
      case OptionKind::Best:
        job.best = 1;
        break;
      case OptionKind::Filter:
        job.filter = static_cast<QpxFilter>(option->value);
        break;
      case OptionKind::Order:
        job.order = static_cast<QpxChannelOrder>(option->value);
        break;
      case OptionKind::Method:
        job.method = static_cast<QpxMethod>(option->value);
        break;
    }
  }
  return job;
}

}  // namespace converter
