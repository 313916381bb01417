// QpxConverter: converts the images named in a list file to QPX files.
//
//   QpxConverter ListFile [/auto] [/quiet]
//
// The exit code is 0 on every path; the transcript tells what failed.
#include <new>

#include "converter/conversion_run.h"
#include "converter/converter_arguments.h"
#include "platform/interrupts.h"
#include "platform/program_parameters.h"

int main(int argc, char** argv) {
  platform::InstallInterruptCleanup();
  try {
    // The converter cuts a command line that arrives as one text by its own
    // rule, as the viewer does: a word that begins with a double quote runs to
    // the next one, whatever backslashes stand before it.
    const auto parameters = platform::ProgramParameters(argc, argv, platform::CommandLineRule::QuotedWords);
    converter::RunConverter(converter::ReadArguments(parameters));
  } catch (const std::bad_alloc&) {
    // Out of memory outside the codec (a huge list file): every output file
    // written so far is complete, and nothing half-written is left behind.
    converter::EndCleanup();
  }
  return 0;
}
