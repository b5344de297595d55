/*
 * Builds the viewer's four files into the executable's read-only data with the assembler's
 * .incbin, each between a start symbol and an end symbol, and looks them up by exact path. A
 * file's length is the distance between its two symbols, so its content needs no terminator and
 * may hold any bytes.
 */
#include "tools/wisp-broker/ViewerFiles.h"

#include <cstddef>

// The files are linked in as they are, each followed by its end marker.
#define WISP_EMBED(NAME, FILE)                                             \
  asm(".section .rodata\n"                                                 \
      ".balign 16\n"                                                       \
      ".global wisp_viewer_" #NAME "\n"                                    \
      "wisp_viewer_" #NAME ":\n"                                           \
      ".incbin \"" FILE "\"\n"                                             \
      ".global wisp_viewer_" #NAME "_end\n"                                \
      "wisp_viewer_" #NAME "_end:\n"                                       \
      ".previous\n");                                                      \
  extern "C" const char wisp_viewer_##NAME[];                              \
  extern "C" const char wisp_viewer_##NAME##_end[];

// WISP_VIEWER_DIR and WISP_CHART_JS must be string literals defined at build time; adjacent
// literal concatenation joins them to the file names the assembler reads.
WISP_EMBED(index, WISP_VIEWER_DIR "/index.html")
WISP_EMBED(script, WISP_VIEWER_DIR "/viewer.js")
WISP_EMBED(style, WISP_VIEWER_DIR "/viewer.css")
WISP_EMBED(chart, WISP_CHART_JS)

namespace wisp::broker {
namespace {

std::string_view Span(const char* ABegin, const char* AEnd) {
  return std::string_view(ABegin, static_cast<size_t>(AEnd - ABegin));
}

}  // namespace

const TViewerFile* FindViewerFile(std::string_view APath) {
  // The table is built on the first call, and its views point into data that lives as long as the
  // program, so a returned pointer never dangles.
  static const TViewerFile FILES[] = {
      {"/", "text/html; charset=utf-8", Span(wisp_viewer_index, wisp_viewer_index_end)},
      {"/viewer.js", "text/javascript; charset=utf-8",
       Span(wisp_viewer_script, wisp_viewer_script_end)},
      {"/viewer.css", "text/css; charset=utf-8", Span(wisp_viewer_style, wisp_viewer_style_end)},
      {"/chart.js", "text/javascript; charset=utf-8",
       Span(wisp_viewer_chart, wisp_viewer_chart_end)},
  };
  // Matching is exact: a query string, a trailing slash or a different case finds nothing.
  for (const TViewerFile& file : FILES)
    if (file.Path == APath) return &file;
  return nullptr;
}

}  // namespace wisp::broker
