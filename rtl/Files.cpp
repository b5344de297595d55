/*
 * Path helpers treat "/" and "\" alike and only split or join text, while the existence checks ask
 * std::filesystem through error codes, so a failure gives false rather than an exception.
 * ReadAllText reads raw bytes and picks the encoding from a leading byte-order mark, passing
 * UTF-16 through FromUTF16 and UTF16ToUTF8. WriteAllText writes to a temporary file beside the
 * target and renames it over the target, raising EFileError on each failure.
 */
#include "rtl/Files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "rtl/Text.h"
#include "rtl/Thread.h"

namespace rtl {
namespace fs = std::filesystem;

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

std::string Normalize(std::string_view part, char separator) {
  std::string s(part);
  for (char& c : s)
    if (IsSlash(c)) c = separator;
  return s;
}

// Scans backwards, so the result is the last separator of either kind, or npos when there is none.
size_t LastSlash(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSlash(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Pairs bytes from `start` into UTF-16 units in the given byte order: after the mark, 41 00
// little-endian gives unit 0x0041.
std::string FromUTF16(const std::string& bytes, size_t start, bool bigEndian) {
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  // An odd byte count leaves one byte with no partner; it becomes U+FFFD instead of being dropped.
  if ((bytes.size() - start) % 2 != 0) units += u'\xFFFD';  // a cut-off last unit
  return UTF16ToUTF8(units);
}

}  // namespace

std::string JoinPath(std::string_view first, std::string_view second, char separator) {
  std::string a = Normalize(first, separator);
  std::string b = Normalize(second, separator);
  // An empty first part gives a rooted path: ("", "x") gives "/x", and ("", "/x") keeps "/x".
  if (a.empty()) return b.empty() || b.front() != separator ? separator + b : b;
  bool aEnds = a.back() == separator;
  bool bStarts = !b.empty() && b.front() == separator;
  // Both sides carry the separator, so one is dropped: ("a/", "/b") gives "a/b".
  if (aEnds && bStarts) return a + b.substr(1);
  if (aEnds || bStarts) return a + b;
  return a + separator + b;
}

std::string ExtractFileName(std::string_view path) {
  size_t i = LastSlash(path);
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtractFilePath(std::string_view path) {
  size_t i = LastSlash(path);
  return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t i = LastSlash(path);
  if (i == std::string_view::npos) return {};
  // "/x" gives "/" rather than an empty string, while "a/b/" gives "a/b".
  return std::string(path.substr(0, i == 0 ? 1 : i));  // the root keeps its slash
}

std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  // A dot at the start of the name is not an extension, so ".profile" has none.
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  std::string ext0 = ExtractFileExt(path);
  // Strips the old extension's length from the end: ("a/b.txt", ".md") gives "a/b.md"; a path with
  // no extension just gets `ext` appended.
  return std::string(path.substr(0, path.size() - ext0.size())) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  if (s.empty() || !IsSlash(s.back())) s += PathDelim;
  return s;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool DeleteFile(const std::string& path) {
  std::error_code ec;
  // Only regular files are removed; a folder or missing path gives false.
  return FileExists(path) && fs::remove(path, ec);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The result of create_directories is ignored; success is judged by the folder existing
  // afterwards, so a folder that already existed also gives true.
  fs::create_directories(path, ec);
  return DirectoryExists(path);
}

std::string ReadAllText(const std::string& path) {
  // A folder opens like a file here and only fails on reading.
  if (DirectoryExists(path))
    throw EFileError("Cannot open file \"%s\". %s", path, std::strerror(EISDIR));
  // errno is cleared so that an open failure which sets nothing is reported as ENOENT.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw EFileError("Cannot open file \"%s\". %s", path, std::strerror(errno ? errno : ENOENT));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EFileError("Cannot read file \"%s\"", path);
  auto starts = [&](std::string_view bom) { return bytes.compare(0, bom.size(), bom) == 0; };
  // The UTF-8 mark is dropped and the remaining bytes are returned unchanged.
  if (starts("\xEF\xBB\xBF")) return bytes.substr(3);
  if (starts("\xFF\xFE")) return FromUTF16(bytes, 2, false);
  if (starts("\xFE\xFF")) return FromUTF16(bytes, 2, true);
  return bytes;
}

void WriteAllText(const std::string& path, std::string_view text) {
  // The thread id in the temporary name keeps two threads writing the same path from sharing one
  // temporary file.
  std::string temp = path + ".tmp" + std::to_string(CurrentThreadId());
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw EFileError("Cannot create file \"%s\". %s", path, std::strerror(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      throw EFileError("Cannot write file \"%s\"", path);
    }
  }
  std::error_code ec;
  // The rename replaces an existing target in one step, so readers see either the old or the new
  // content.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw EFileError("Cannot replace file \"%s\". %s", path, ec.message());
  }
}

}  // namespace rtl
