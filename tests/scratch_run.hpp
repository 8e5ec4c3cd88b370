// Running a built program as a user runs it, in a fresh scratch directory: its console output,
// its exit status and the files it leaves.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "tests/scratch_dir.hpp"
#include "tests/text.hpp"

namespace ttext {

// One program run; its directory is removed when the last copy goes.
struct Ran {
  std::filesystem::path dir;
  std::shared_ptr<void> cleanup;
  int status = -1;
  std::string out, err;
  std::string file(const std::string& name) const { return slurp(dir / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::set<std::string> files() const {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      s.insert(e.path().filename().string());
    return s;
  }
};

// Makes a directory "<prefix>_XXXXXX" in the temporary directory, lets `prepare` fill it, then
// runs `exe` there with the command-line arguments `args` (shell words) and standard input from
// `input` (a path relative to the directory, or /dev/null), its console in stdout.txt and
// stderr.txt.
template <class Prepare>
Ran run_in_scratch(const std::string& prefix, const std::string& exe, const std::string& input,
                   Prepare prepare, const std::string& args = "") {
  namespace fs = std::filesystem;
  Ran r;
  auto scratch = std::make_shared<ScratchDir>(prefix);
  r.dir = scratch->path();
  r.cleanup = std::move(scratch);
  prepare(r.dir);
  const std::string cmd = "cd '" + r.dir.string() + "' && '" + exe + "' " + args + " < " + input +
                          " > stdout.txt 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = r.file("stdout.txt");
  r.err = r.file("stderr.txt");
  return r;
}

}  // namespace ttext
