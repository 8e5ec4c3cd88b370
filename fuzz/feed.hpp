// Feeding fuzz bytes to the record layer: as console input (unit 5) through fmemopen, or as a
// file in a private scratch directory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recordio/recordio.hpp"

namespace feed {

// Console input made of the given bytes; the console output goes to /dev/null.
class Console {
 public:
  Console(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {
    in_ =
        bytes_.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes_.data(), bytes_.size(), "r");
    out_ = std::fopen("/dev/null", "w");
    if (in_ == nullptr || out_ == nullptr) std::abort();
  }
  ~Console() {
    std::fclose(in_);
    std::fclose(out_);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }

 private:
  std::vector<char> bytes_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
};

// A scratch directory of this process under TMPDIR (or /tmp), made once; targets that need
// files chdir into it so that the names the readers open are plain names.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string d = std::string(t && *t ? t : "/tmp") + "/slabfuzz.XXXXXX";
    if (mkdtemp(d.data()) == nullptr) std::abort();
    static std::string removed;
    removed = d;
    std::atexit([] { std::system(("rm -rf '" + removed + "'").c_str()); });
    return d;
  }();
  return dir;
}

inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// Stops the fuzzer with a message naming the broken contract.
[[noreturn]] inline void broken(const std::string& what) {
  std::fprintf(stderr, "contract broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace feed
