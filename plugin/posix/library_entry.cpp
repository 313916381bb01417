// The library's attach and detach on POSIX: one static object. Its
// constructor runs when the library is loaded, before any export can be
// called; its destructor runs when the library is unloaded. Everything the
// destructor touches is first used in the constructor, so by the rules of
// static lifetimes it is destroyed only after the destructor has run.
#include "plugin/library_lifetime.h"

namespace {

class PluginLibrary {
 public:
  PluginLibrary() { plugin::AttachLibrary(); }
  ~PluginLibrary() { plugin::DetachLibrary(); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
};

const PluginLibrary library;

}  // namespace
