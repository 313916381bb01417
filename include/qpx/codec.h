// The QPX codec's operations on memory: decoding a file held in a block,
// encoding a BGRA buffer with chosen transforms, and the smallest-output
// search. Layout of the format: qpx/format.h.
//
// Errors are values: an operation that fails returns an empty block and sets
// the calling thread's last-error code (QpxLastError()); an operation that
// fails because an inner one failed keeps the inner code. Blocks belong to the
// caller. No exception leaves an operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "qpx/block.h"
#include "qpx/format.h"

// Called once after each trial of the smallest-output search, with the trial
// and the length in bytes of the file it produced.
using QpxTrialReport = std::function<void(QpxTrial trial, std::size_t length)>;

// --- Decoder -------------------------------------------------------------

// Decodes a QPX file held in memory into a new BGRA buffer and gives the
// header's width and height. Codes: 6, 7, 1, 8, 9, and 5 for a block shorter
// than its header promises or a rawSize below width * height * 4.
QpxBlock DecodeQpx(const std::uint8_t* file, std::size_t length, int& width, int& height);

// --- Encoder -------------------------------------------------------------

// Encodes a BGRA buffer of width * height * 4 bytes as a QPX file. A filter
// outside 1 ... 3 means none, an order outside 1 ... 2 none; `level` counts
// only with QpxMethod::Zlib and goes to zlib unchanged (a level zlib refuses
// gives the stored form of the unfiltered image). Codes: 1 (also for a side
// outside 1 ... 65535 or more than 2,147,483,647 bytes of pixels), 9.
QpxBlock EncodeQpx(const std::uint8_t* pixels, int width, int height, QpxFilter filter,
                   QpxChannelOrder order, QpxMethod method, int level);

// --- Smallest-output search ---------------------------------------------

// Runs the five trials (Plain, AlphaSorted, then the three filters with the
// better of those two channel orders), each zlib level 9, on a BGRA buffer of
// width * height * 4 bytes and returns the smallest file; on equal lengths the
// earlier trial wins. Codes: 1 (also for sides EncodeQpx refuses).
//
// With `threads` above 1 the trials run on that many threads (Plain and
// AlphaSorted together, then the three filters together) and give the same
// file; the reports then come in trial order after each group, and a failure
// in a group leaves that group unreported.
QpxBlock EncodeQpxBest(const std::uint8_t* pixels, int width, int height, const QpxTrialReport& report = {},
                       int threads = 1);

// --- Ranked search and maximum mode ---------------------------------------

// Choices of the ranked search and the maximum mode.
struct QpxSearchOptions {
  // Candidates whose level-1 stream is at most this share longer than the
  // smallest one go on to level 9 (0.02: within 2 %). 0 keeps only the
  // smallest (and those of equal length).
  double margin = 0.02;
  // Threads for the trials; 1 runs everything on the caller's thread. Every
  // count gives the same bytes.
  int threads = 1;
  // Maximum mode only: also try zopfli, when the codec is built with it
  // (far slower than everything else; a few per cent smaller at best).
  bool zopfli = false;
};

// The ranked search. Stage 1 compresses every one of the 12 candidates
// (filters None, Sub, Up, Average, each with the orders None, AlphaSort,
// ChannelsSort, in that order) at zlib level 1; stage 2 compresses the
// smallest and every candidate within the margin at level 9 and keeps the
// smallest file, the earlier candidate on equal lengths. The same input and
// options give the same bytes on every machine, run and thread count; the
// file is an ordinary QPX file. When zlib cannot run: the stored form of the
// untouched pixels. Codes: 1 (also for sides EncodeQpx refuses).
QpxBlock EncodeQpxRanked(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options = {});

// The maximum mode: the ranked search, then the winner's transformed bytes
// compressed again with libdeflate at level 12 and, with options.zopfli,
// with zopfli; the smallest zlib stream is kept (the earlier of ranked,
// libdeflate, zopfli on equal lengths). A compressor the codec is built
// without is skipped. Codes: 1.
QpxBlock EncodeQpxMax(const std::uint8_t* pixels, int width, int height, const QpxSearchOptions& options = {});

// Whether this build of the codec has libdeflate and zopfli.
bool QpxHasLibdeflate();
bool QpxHasZopfli();
