#pragma once

#include <string>
#include <string_view>

#include "rtl/Exception.h"

namespace rtl {

// A file could not be opened, read or written.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// The separator this platform joins paths with.
inline constexpr char PathDelim = '/';

// Joins two path parts with exactly one separator between them. In both
// parts every slash of the other kind ("/" or "\") first becomes `separator`;
// a separator missing at the junction is inserted and one of two adjacent
// ones dropped. An empty first part gives the second with a leading separator.
std::string JoinPath(std::string_view first, std::string_view second, char separator = PathDelim);

// Parts of a path (either slash separates).
std::string ExtractFileName(std::string_view path);   // "a/b.txt" -> "b.txt"
std::string ExtractFilePath(std::string_view path);   // "a/b.txt" -> "a/"
std::string ExtractFileDir(std::string_view path);    // "a/b.txt" -> "a"
std::string ExtractFileExt(std::string_view path);    // "a/b.txt" -> ".txt"
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);

// The whole file as UTF-8 text. The byte-order mark decides the encoding:
// UTF-8 (EF BB BF), UTF-16 LE (FF FE) or UTF-16 BE (FE FF); without one the
// file is UTF-8. The mark itself is not part of the text. Raises EFileError.
std::string ReadAllText(const std::string& path);
// Replaces the file with `text` as UTF-8 without a byte-order mark. The new
// content is written beside the file and moved over it, so a failure leaves
// the old file whole. Raises EFileError.
void WriteAllText(const std::string& path, std::string_view text);

}  // namespace rtl
