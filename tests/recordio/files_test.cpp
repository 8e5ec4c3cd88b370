// Output files under temporary names: under its own name a file is either complete or absent,
// at a normal end, at a failure, after a failed write and when the program is killed; one run
// per directory; warnings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "helpers.hpp"
#include "recordio/recordio.hpp"

namespace {

namespace fs = std::filesystem;
using recordio::Units;

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

std::string numbers(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s.append(" ").append(std::to_string(i)).append("\n");
  return s;
}

void write_numbers(Units& u, int unit, int from, int to) {
  for (std::int32_t i = from; i <= to; ++i) recordio::write_free(u, unit, {i});
}

// Runs `body` in a child process through run_program, its standard error into `err_file`;
// returns the wait status.
int in_child(const std::function<void(Units&)>& body, const std::string& err_file,
             const std::function<void()>& before = {}) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (before) before();
    std::FILE* err = std::freopen(err_file.c_str(), "w", stderr);
    if (err == nullptr) _exit(99);
    std::FILE* in = std::fopen("/dev/null", "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    _exit(recordio::run_program("prog", body, in, out));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(OutputFiles, AppearUnderTheirNameWhenClosedAndAnEarlierFileStaysUntilThen) {
  rtest::ScratchDir dir;
  const std::string f = dir / "obs.out";
  rtest::spit(f, "an earlier run\n");
  chmod(f.c_str(), 0640);
  std::string while_open;
  std::set<std::string> names_while_open;
  const auto o = rtest::run([&](Units& u) {
    u.open(3, f, recordio::Status::unknown);
    write_numbers(u, 3, 1, 20000);  // several blocks handed to the system
    while_open = rtest::slurp(f);
    names_while_open = names_in(dir.path());
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(while_open, "an earlier run\n");
  ASSERT_EQ(names_while_open.size(), 2u);
  EXPECT_TRUE(names_while_open.begin()->starts_with(".obs.out.part-")) << *names_while_open.begin();
  EXPECT_EQ(rtest::slurp(f), numbers(1, 20000));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"obs.out"});
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode is kept";
}

// A controlled failure closes every unit: each file holds every record written before it, as
// the one line on standard error says; nothing else is left.
TEST(OutputFiles, AFailureClosesEveryUnitIntoPlace) {
  rtest::ScratchDir dir;
  const std::string a = dir / "vortex.dat", b = dir / "ZELUT_CYCL0826_12.out";
  const auto o = rtest::run([&](Units& u) {
    u.open(2, a, recordio::Status::unknown);
    u.open(3, b, recordio::Status::unknown);
    write_numbers(u, 2, 1, 3);
    write_numbers(u, 3, 1, 2);
    u.fail(5, "refused");
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(rtest::slurp(a), numbers(1, 3));
  EXPECT_EQ(rtest::slurp(b), numbers(1, 2));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"vortex.dat", "ZELUT_CYCL0826_12.out"}));
}

// A write the system refuses (here the file size limit) leaves no file under the name: an
// earlier file of that name stays as it was, and a file closed before is complete.
TEST(OutputFiles, AFailedWriteLeavesNoPartialFile) {
  rtest::ScratchDir dir;
  const std::string done = dir / "out.dat", big = dir / "big.out", err = dir / "err.txt";
  rtest::spit(big, "an earlier run\n");
  const int status = in_child(
      [&](Units& u) {
        u.open(1, done, recordio::Status::unknown);
        write_numbers(u, 1, 1, 3);
        u.close(1);
        u.open(2, big, recordio::Status::unknown);
        write_numbers(u, 2, 1, 100000);
      },
      err,
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string line = rtest::slurp(err);
  EXPECT_TRUE(line.starts_with("prog: " + big + ", record ")) << line;
  EXPECT_TRUE(line.ends_with(": write failed (File too large)\n")) << line;
  EXPECT_EQ(rtest::slurp(done), numbers(1, 3));
  EXPECT_EQ(rtest::slurp(big), "an earlier run\n");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out.dat", "big.out", "err.txt"}));
}

// Killed while a file is being written: the signal ends the program with its own status and
// removes the temporary file; the files closed before are complete, an earlier file of the
// name being written stays as it was. A signal ignored when the program starts stays ignored.
TEST(OutputFiles, ASignalRemovesTheTemporaryFiles) {
  struct Case {
    int sig;
    bool ignored_at_start;
  };
  const Case cases[] = {
      {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGPIPE, false}, {SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig) + std::string(c.ignored_at_start ? ", ignored at start" : ""));
    rtest::ScratchDir dir;
    const std::string done = dir / "Cyclar_0826_12.in", part = dir / "vortex.dat";
    rtest::spit(part, "an earlier run\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      if (c.ignored_at_start) signal(c.sig, SIG_IGN);
      std::FILE* in = std::fopen("/dev/null", "r");
      std::FILE* out = std::fopen("/dev/null", "w");
      _exit(recordio::run_program(
          "prog",
          [&](Units& u) {
            u.open(11, done, recordio::Status::unknown);
            write_numbers(u, 11, 1, 272);
            u.close(11);
            u.open(2, part, recordio::Status::unknown);
            write_numbers(u, 2, 1, 50000);
            if (write(ready[1], "r", 1) != 1) _exit(98);
            for (;;) pause();
          },
          in, out));
    }
    close(ready[1]);
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    kill(pid, c.sig);
    if (c.ignored_at_start) {
      usleep(100000);
      EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the ignored signal ended the program";
      kill(pid, SIGTERM);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.ignored_at_start ? SIGTERM : c.sig);
    EXPECT_EQ(rtest::slurp(done), numbers(1, 272));
    EXPECT_EQ(rtest::slurp(part), "an earlier run\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"Cyclar_0826_12.in", "vortex.dat"}));
  }
}

// A name that is not a regular file is written as it is: a device, or a symbolic link, which
// stays a link to the file it names.
TEST(OutputFiles, DevicesAndLinksAreWrittenInPlace) {
  rtest::ScratchDir dir;
  const std::string target = dir / "target.out", link = dir / "link.out";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const auto o = rtest::run([&](Units& u) {
    u.open(3, link, recordio::Status::unknown);
    u.open(4, "/dev/null", recordio::Status::unknown);
    write_numbers(u, 3, 1, 3);
    write_numbers(u, 4, 1, 3);
  });
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(rtest::slurp(target), numbers(1, 3));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"target.out", "link.out"}));
  for (const auto& e : fs::directory_iterator("/dev"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".null.part")) << e.path();
}

TEST(DirectoryLock, OneRunPerDirectoryUntilTheFirstEnds) {
  rtest::ScratchDir dir, other;
  const std::string busy = "prog: " + dir.path() +
                           ", record 0: another run is using this directory: one run per "
                           "directory at a time\n";
  {
    Units first("first");
    first.lock_directory(dir.path());
    const auto second = rtest::run([&](Units& u) { u.lock_directory(dir.path()); });
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, busy);
    EXPECT_EQ(rtest::run([&](Units& u) { u.lock_directory(other.path()); }).status, 0);
  }
  EXPECT_EQ(rtest::run([&](Units& u) { u.lock_directory(dir.path()); }).status, 0);
  EXPECT_TRUE(names_in(dir.path()).empty()) << "the lock leaves no file behind";

  // A holder killed outright releases it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    Units held("held");
    held.lock_directory(dir.path());
    if (write(ready[1], "r", 1) != 1) _exit(98);
    for (;;) pause();
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  EXPECT_EQ(rtest::run([&](Units& u) { u.lock_directory(dir.path()); }).err, busy);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(rtest::run([&](Units& u) { u.lock_directory(dir.path()); }).status, 0);

  const auto missing = rtest::run([&](Units& u) { u.lock_directory(dir / "no"); });
  EXPECT_EQ(missing.err, "prog: " + dir / "no" +
                             ", record 0: cannot open the directory (No such file or directory)\n");
}

TEST(Warnings, OneLineAfterTheConsoleAndTheProgramGoesOn) {
  rtest::ConsoleOut out;
  std::string console_at_warning;
  const auto o = rtest::run(
      [&](Units& u) {
        recordio::write_free(u, 6, {"before"});
        u.warn("model_input.txt, record 3: warning: two\nlines");
        console_at_warning = out.text();
        recordio::write_free(u, 6, {"after"});
      },
      nullptr, out.get(), recordio::ConsoleFlush::block);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "prog: model_input.txt, record 3: warning: two^Jlines\n");
  EXPECT_EQ(console_at_warning, " before\n");
  EXPECT_EQ(out.text(), " before\n after\n");
}

}  // namespace
