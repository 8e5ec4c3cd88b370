// Every program that writes files, as runs in a directory: one run per directory at a time, and
// what a run killed at any moment leaves (files under their names complete, nothing partial).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_dir.hpp"
#include "tests/text.hpp"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // path relative to the directory -> contents

// A program run as the tests start it: the executable, its arguments and its console input.
struct Program {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::string input;
};

const std::string slabrun_answers = "30000\n50\n5\n25\n0.0011 0.00004\n1000\n0.5\nstorm.in\n";
const std::string fixobs_answers = "Cyclar_0830_12.in\n30.1\n83.6\n230830\n1200\n20\n";

const std::vector<Program>& programs() {
  static const std::vector<Program> p = {
      {"slabrun1", SLABRUN1, {}, slabrun_answers},
      {"slabrun2", SLABRUN2, {}, slabrun_answers},
      {"slabrun3", SLABRUN3, {}, slabrun_answers},
      {"slabrun4", SLABRUN4, {}, slabrun_answers},
      {"slabrun5", SLABRUN5, {}, slabrun_answers},
      {"slabtrack", SLABTRACK, {}, ""},
      {"trackobs", TRACKOBS, {}, ""},
      {"zipwind", ZIPWIND, {}, ""},
      {"fixobs1", FIXOBS1, {}, "storm.in\n25\n80\n230830\n1200\n275\n"},
      {"fixobs2", FIXOBS2, {}, fixobs_answers},
      {"windmap", WINDMAP, {".", "-o", "."}, ""},
  };
  return p;
}

const Program& program(const std::string& name) {
  for (const Program& p : programs())
    if (p.name == name) return p;
  throw std::logic_error("no program " + name);
}

// Every regular file under `dir`, by its path relative to it.
Files files_in(const fs::path& dir) {
  Files f;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) f[fs::relative(e.path(), dir).string()] = ttext::slurp(e.path());
  return f;
}

// Starts `p` in `dir` with its console input from `input` (a file) and its console output into
// `out` and `err` (outside the directory); `stdin_fd` >= 0 replaces the input file.
pid_t start(const Program& p, const fs::path& dir, const fs::path& input, const fs::path& out,
            const fs::path& err, int stdin_fd = -1, int stdout_fd = -1) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(97);
  const int in = stdin_fd >= 0 ? stdin_fd : open(input.c_str(), O_RDONLY);
  const int o = stdout_fd >= 0 ? stdout_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) _exit(97);
  dup2(in, 0), dup2(o, 1), dup2(e, 2);
  std::vector<char*> argv{const_cast<char*>(p.exe)};
  for (const std::string& a : p.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(p.exe, argv.data());
  _exit(96);
}

// The inputs every program finds in a run directory: the sample track (also as Cyclar.txt), the
// zip table, a harmonic wind file for every fix (from a slabtrack run) and storm.in (slabrun3's).
class Inputs {
 public:
  Inputs() : dir_("runs_inputs") {
    const fs::path ex = EXAMPLES_DIR;
    fs::copy_file(ex / "model_input.txt", dir_ / "model_input.txt");
    fs::copy_file(ex / "model_input.txt", dir_ / "Cyclar.txt");
    fs::copy_file(ex / "zip_code.txt", dir_ / "zip_code.txt");
    const ttext::ScratchDir track("runs_track"), run3("runs_slabrun3");
    copy_to(track.path());
    EXPECT_EQ(run(program("slabtrack"), track.path()), 0);
    for (const auto& e : fs::directory_iterator(track.path()))
      if (e.path().extension() == ".in") fs::copy_file(e.path(), dir_ / e.path().filename());
    EXPECT_EQ(run(program("slabrun3"), run3.path()), 0);
    fs::copy_file(run3 / "storm.in", dir_ / "storm.in");
  }
  void copy_to(const fs::path& d) const {
    for (const auto& e : fs::directory_iterator(dir_.path()))
      fs::copy_file(e.path(), d / e.path().filename());
  }
  const Files& files() {
    if (files_.empty()) files_ = files_in(dir_.path());
    return files_;
  }
  // Runs `p` to its end in `d`; its wait status's exit code, -1 if a signal ended it.
  static int run(const Program& p, const fs::path& d) {
    const fs::path in = d.string() + ".stdin", out = d.string() + ".stdout",
                   err = d.string() + ".stderr";
    std::ofstream(in) << p.input;
    int status = 0;
    waitpid(start(p, d, in, out, err), &status, 0);
    for (const fs::path& f : {in, out, err}) fs::remove(f);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  ttext::ScratchDir dir_;
  Files files_;
};

Inputs& inputs() {
  static Inputs i;
  return i;
}

// While one run holds a directory (slabrun4, waiting for its first answer), every other program
// started there ends at once with one line, status 1, and touches nothing; once the first run
// has ended, the directory is free again.
TEST(OneRunPerDirectory, ASecondRunEndsAtOnceAndTouchesNothing) {
  const ttext::ScratchDir scratch("one_run");
  const fs::path dir = scratch / "run";
  fs::create_directory(dir);
  inputs().copy_to(dir);
  int to_first[2], from_first[2];
  ASSERT_EQ(pipe2(to_first, O_CLOEXEC), 0);  // only the first run holds its ends
  ASSERT_EQ(pipe2(from_first, O_CLOEXEC), 0);
  const pid_t first =
      start(program("slabrun4"), dir, "", "", scratch / "first.stderr", to_first[0], from_first[1]);
  close(to_first[0]);
  close(from_first[1]);
  char prompt[8] = {};
  ASSERT_EQ(read(from_first[0], prompt, 7), 7);  // " enter ": it holds the directory
  const Files before = files_in(dir);

  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const fs::path in = scratch / "in", out = scratch / "out", err = scratch / "err";
    std::ofstream(in) << p.input;
    int status = 0;
    waitpid(start(p, dir, in, out, err), &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ttext::slurp(err), std::string(p.name) +
                                     ": ., record 0: another run is using this directory: one "
                                     "run per directory at a time\n");
    EXPECT_EQ(ttext::slurp(out), "");
    EXPECT_TRUE(files_in(dir) == before) << "the directory was touched";
  }

  close(to_first[1]);  // the first run reaches the end of its console input and ends
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_EQ(ttext::slurp(scratch / "first.stderr"),
            "slabrun4: console, record 1: end of console input\n");
  close(from_first[0]);
  EXPECT_EQ(Inputs::run(program("trackobs"), dir), 0);
}

// Each program is killed at moments spread over its run, by SIGTERM and by SIGKILL: every file
// under its own name is the file a complete run writes, byte for byte. SIGTERM leaves no
// temporary file; SIGKILL may leave the one being written, under its temporary name.
TEST(KilledRuns, LeaveOnlyCompleteFilesUnderTheirNames) {
  const char* names[] = {"slabrun4", "slabtrack", "trackobs", "zipwind", "fixobs2", "windmap"};
  const int delays_us[] = {0, 1000, 2000, 4000, 7000, 12000, 20000, 35000, 60000, 100000};
  for (const char* name : names) {
    const Program& p = program(name);
    SCOPED_TRACE(name);
    const ttext::ScratchDir scratch(std::string("killed_") + name);
    const fs::path ref = scratch / "ref";
    fs::create_directory(ref);
    inputs().copy_to(ref);
    ASSERT_EQ(Inputs::run(p, ref), 0);
    const Files complete = files_in(ref);
    int killed = 0;
    for (const int sig : {SIGTERM, SIGKILL}) {
      for (const int us : delays_us) {
        SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(us) + " us");
        const fs::path dir = scratch / ("run_" + std::to_string(sig) + "_" + std::to_string(us));
        fs::create_directory(dir);
        inputs().copy_to(dir);
        const fs::path in = scratch / "in";
        std::ofstream(in) << p.input;
        const pid_t pid = start(p, dir, in, scratch / "out", scratch / "err");
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) {
          EXPECT_EQ(WTERMSIG(status), sig);
          ++killed;
        } else {
          EXPECT_EQ(WEXITSTATUS(status), 0) << ttext::slurp(scratch / "err");
        }
        const std::string temp_suffix = ".part-" + std::to_string(pid);
        for (const auto& [path, text] : files_in(dir)) {
          if (inputs().files().count(path) && inputs().files().at(path) == text) continue;
          const std::string file = fs::path(path).filename().string();
          if (file.starts_with(".") && file.ends_with(temp_suffix)) {
            EXPECT_EQ(sig, SIGKILL) << "temporary file left: " << path;
            continue;
          }
          ASSERT_TRUE(complete.count(path)) << "not a file of a complete run: " << path;
          EXPECT_TRUE(text == complete.at(path)) << "partial file under its name: " << path;
        }
        fs::remove_all(dir);
      }
    }
    EXPECT_GT(killed, 0) << "every run ended before it was killed";
  }
}

}  // namespace
