/*
 * Holds the help texts as string constants and hands them out by command. UsageText gives one
 * command's text, or the general one when there is no command, and VersionText builds its line
 * from QPX_TOOL_VERSION, without which compilation stops. main prints the results as they are, so
 * each text carries its own line breaks. The option lists are written by hand and have to be kept
 * in step with kOptions and the value checks in tool/tool_options.cpp.
 */
#include "tool/usage.h"

#ifndef QPX_TOOL_VERSION
#error "QPX_TOOL_VERSION is the project's version"
#endif

namespace qpx_tool {
namespace {

// Scripts can rely on the exit statuses in the last line, so a change to what main or the commands
// return has to be made here too.
constexpr const char* kOverview =
    "Usage: qpx COMMAND [OPTION]... FILE...\n"
    "Converts pictures to and from QPX, the Quorvel Sprite Image format.\n"
    "\n"
    "Commands:\n"
    "  encode IN...      pictures (BMP, PNG, TIFF, JPEG, JPEG 2000, TGA) to QPX files\n"
    "  decode IN.qpx...  QPX files to PNG files (8-bit RGBA)\n"
    "  info FILE...      what each QPX file holds\n"
    "\n"
    "  -h, --help        this text; 'qpx COMMAND --help' tells about one command\n"
    "      --version     the version\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when one failed, 2 for a wrong command line.\n";

// The 12 are the four --filter words times the three --order words, so a new word in either table
// changes the count. Ranges and defaults repeat those of ApplyLevel and EncodeChoices.
constexpr const char* kEncode =
    "Usage: qpx encode IN... [-o OUT] [--ranked | --max [--zopfli] | --best |\n"
    "                         --filter F --order O --level N]\n"
    "Writes each picture as a QPX file: IN with its extension replaced by .qpx, or OUT.\n"
    "Pictures without alpha (24-bit, grey, palette) become opaque.\n"
    "\n"
    "  -o, --output OUT  the file to write for one input; for several (or when OUT is a\n"
    "                    folder or ends with /), the folder to write into, made if missing\n"
    "      --ranked      all 12 filters and channel orders ranked at a fast level, the\n"
    "                    closest few at zlib's 9 (the default)\n"
    "      --max         the ranked search, then libdeflate's level 12 on its winner\n"
    "      --zopfli      --max with zopfli as well (much slower, a little smaller)\n"
    "      --best        the smallest of five trials, as QpxConverter's /best\n"
    "      --filter F    none, sub, up or average (default none)\n"
    "      --order O     channel order: none, alpha or channels (default none)\n"
    "      --level N     0 stores the pixels uncompressed, 1 to 9 are zlib's levels (default 9)\n"
    "  -j, --jobs N      files converted at once (default: one for each core)\n";

constexpr const char* kDecode =
    "Usage: qpx decode IN.qpx... [-o OUT]\n"
    "Writes each QPX file as a PNG file (8-bit RGBA, straight alpha, every pixel exact):\n"
    "IN with its extension replaced by .png, or OUT.\n"
    "\n"
    "  -o, --output OUT  the file to write for one input; for several (or when OUT is a\n"
    "                    folder or ends with /), the folder to write into, made if missing\n"
    "  -j, --jobs N      files decoded at once (default: one for each core)\n";

constexpr const char* kInfo =
    "Usage: qpx info FILE... [--json]\n"
    "One line for each QPX file: picture size, file size, form (stored or zlib), filter,\n"
    "channel order, raw and packed sizes of the pixel data, and packed / raw as a ratio.\n"
    "A damaged file is named on standard error with the reason.\n"
    "\n"
    "      --json        one JSON array of objects instead, for scripts\n"
    "  -j, --jobs N      files read at once (default: one for each core)\n";

}  // namespace

std::string UsageText(Command command) {
  switch (command) {
    case Command::Encode: return kEncode;
    case Command::Decode: return kDecode;
    case Command::Info: return kInfo;
    // Reached by "qpx --help". The whole line is parsed before a text is chosen, so "qpx --help
    // encode" and "qpx encode --help" both show the encode text.
    case Command::None: break;
  }
  return kOverview;
}

// QPX_TOOL_VERSION has to expand to a quoted string; a bare number with two dots would not
// compile.
std::string VersionText() { return std::string("qpx ") + QPX_TOOL_VERSION + "\n"; }

}  // namespace qpx_tool
