// Test helpers: a scratch directory, whole-file reads, console streams in memory and the
// capture of what run_program prints on standard error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "recordio/recordio.hpp"

namespace rtest {

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/recordio_test_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Console input from a string.
class ConsoleIn {
 public:
  explicit ConsoleIn(std::string text) : text_(std::move(text)) {
    f_ = text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
  }
  ~ConsoleIn() { std::fclose(f_); }
  std::FILE* get() const { return f_; }

 private:
  std::string text_;
  std::FILE* f_;
};

// Console output into a string.
class ConsoleOut {
 public:
  ConsoleOut() { f_ = open_memstream(&buf_, &size_); }
  ~ConsoleOut() {
    std::fclose(f_);
    std::free(buf_);
  }
  std::FILE* get() const { return f_; }
  // What has reached the stream (only what the layer has flushed).
  std::string text() const { return std::string(buf_ ? buf_ : "", size_); }

 private:
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* f_;
};

struct Outcome {
  int status;
  std::string err;  // everything printed on standard error
};

// Runs a program body through run_program and returns its status and its standard error.
inline Outcome run(const std::function<void(recordio::Units&)>& body, std::FILE* in = nullptr,
                   std::FILE* out = nullptr,
                   recordio::ConsoleFlush flush = recordio::ConsoleFlush::statement) {
  ConsoleIn no_input("");
  ConsoleOut sink;
  std::fflush(stderr);
  char tmpl[] = "/tmp/recordio_stderr_XXXXXX";
  const int fd = mkstemp(tmpl);
  const int saved = dup(2);
  dup2(fd, 2);
  const int status =
      recordio::run_program("prog", body, in ? in : no_input.get(), out ? out : sink.get(), flush);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(fd);
  Outcome o{status, slurp(tmpl)};
  std::remove(tmpl);
  return o;
}

}  // namespace rtest
