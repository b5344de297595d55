// wisp-json: reads a JSON document with the persistence engine's token reader
// and writes it again with its token writer, compact or indented. Shows how
// the engine sees a file (a configuration file, say): on malformed input it
// names the reader's complaint and where, and writes nothing.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "wisp/wisp.Modules.h"
#include "rtl/Convert.h"
#include "rtl/Files.h"
#include "rtl/Stream.h"
#include "xlib/xJson/lib/x.JSONCopy.h"
#include "xlib/xJson/lib/x.JSONReader.h"
#include "xlib/xJson/lib/x.JSONWriter.h"

namespace {

// Printed to standard output by --help, and after each usage complaint on standard error, where
// the exit status is 2.
constexpr const char* Usage =
    "Usage: wisp-json [--indent N] [FILE|-]\n"
    "\n"
    "Reads the JSON document in FILE (standard input when FILE is - or not\n"
    "given) with the wisp persistence engine's token reader and writes it to\n"
    "standard output again with its token writer.\n"
    "\n"
    "  --indent N   indent by N blanks per level, lines broken with CR LF\n"
    "               (default: compact, on one line)\n"
    "  --help       show this text\n"
    "\n"
    "The output is the engine's own form: strings escaped with \\u00XX and\n"
    "\\uXXXX, integers exact, other numbers with 15 significant digits.\n"
    "A line break follows the document only when standard output is a\n"
    "terminal.\n"
    "\n"
    "Exit status: 0 when the document is well-formed; 1 when it cannot be\n"
    "read or is malformed (the reason and the byte offset, line and column go\n"
    "to standard error, nothing to standard output); 2 on a usage error.\n";

// "line L, column C" of a byte offset (columns count bytes, from 1).
std::string LineAndColumn(const std::string& text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

int main(int argc, char** argv) {
  int indent = 0;
  std::string file = "-";
  bool fileGiven = false;
  // Options may come anywhere. A lone "-" is taken as a file name because the option test needs
  // more than one character. A second file name is a usage error.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Usage;
      return 0;
    }
    if (arg == "--indent") {
      // --indent takes the next argument. A missing, unparsable or negative value ends the run
      // with status 2 before anything is read.
      if (i + 1 >= argc || !rtl::TryStrToInt(argv[i + 1], indent) || indent < 0) {
        std::cerr << "wisp-json: --indent needs a number of blanks (0 or more)\n" << Usage;
        return 2;
      }
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "wisp-json: unknown option " << arg << "\n" << Usage;
      return 2;
    } else if (fileGiven) {
      std::cerr << "wisp-json: one file at a time\n" << Usage;
      return 2;
    } else {
      file = arg;
      fileGiven = true;
    }
  }

  // The engine's modules stay up for the rest of main, around all reading and writing.
  wisp::ModuleScope modules;
  // Used only to name the source in error messages.
  const std::string name = file == "-" ? std::string("<stdin>") : file;
  std::string text;
  // A read failure, from standard input or from ReadAllText, exits with status 1 before any
  // parsing.
  try {
    if (file == "-")
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else
      text = rtl::ReadAllText(file);
  } catch (const std::exception& e) {
    std::cerr << "wisp-json: " << e.what() << "\n";
    return 1;
  }

  // The whole text is kept in memory, so an error can map the reader's byte offset back to a line
  // and column of that same text.
  rtl::TMemoryStream source(text);
  rtl::TMemoryStream target;
  // The reader is declared outside the try so that its Position can still be read in the catch.
  wisp::XJSONReader reader(source);
  try {
    wisp::XJSONWriter writer(target);
    writer.SetIndentLength(indent);
    wisp::CopyJSONValue(reader, writer);
    // CopyJSONValue copies one value. Anything left before the reader's end is reported as a
    // second root, through the same error path as any parse failure.
    if (!reader.Eof()) throw wisp::XJSONReader::EMultipleRootNotAllowed();
    // Close, then Flush, so the target holds the complete document before anything is printed.
    // Nothing reaches standard output unless this whole block succeeds.
    writer.Close();
    writer.Flush();
  } catch (const std::exception& e) {
    // The offset is wherever the reader stopped, so the reported place is where it gave up.
    size_t at = reader.Position();
    std::cerr << "wisp-json: " << name << ": " << e.what() << " (byte offset " << at << ", "
              << LineAndColumn(text, at) << ")\n";
    return 1;
  }
  std::cout << target.DataString();
  // The line break goes only to a terminal, so piped output is exactly what the writer produced.
  if (isatty(STDOUT_FILENO)) std::cout << "\n";
  std::cout.flush();
  // Returns 1 when writing to standard output failed.
  return std::cout ? 0 : 1;
}
