// A folder of this process's own for targets whose decoder reads a file by
// path. It lies in memory (/dev/shm) where the machine has it: on disk,
// writing the file each run costs more than the decoding. It goes at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::string& ScratchFolder() {
  struct TFolder {
    std::string path;
    TFolder() {
      const bool memory = access("/dev/shm", W_OK) == 0;
      path = std::string(memory ? "/dev/shm" : "/tmp") + "/wisp-fuzz-" + std::to_string(getpid());
      std::filesystem::create_directory(path);
    }
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const TFolder folder;
  return folder.path;
}
