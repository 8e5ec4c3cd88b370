// Units: connecting, reconnecting and replacing files, the console and its prompts, record
// numbers, buffering, and every failure kind with the one line it ends a program with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "recordio/recordio.hpp"

namespace {

using recordio::Format;
using recordio::Units;

std::string lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) {
    s.push_back(' ');
    s += std::to_string(i);
    s.push_back('\n');
  }
  return s;
}

TEST(Units, UnknownReplacesEarlierContents) {
  rtest::ScratchDir dir;
  const std::string f = dir / "out.dat";
  rtest::spit(f, lines(1, 10));
  const auto o = rtest::run([&](Units& u) {
    u.open(1, f, recordio::Status::unknown);
    for (int i = 1; i <= 3; ++i) recordio::write_free(u, 1, {i});
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(rtest::slurp(f), lines(1, 3));
}

TEST(Units, ReconnectingTheSameFileKeepsAppending) {
  rtest::ScratchDir dir;
  const std::string f = dir / "vortex.dat";
  const auto o = rtest::run([&](Units& u) {
    recordio::Text<250> name{f};
    for (int fix = 1; fix <= 3; ++fix) {
      u.open(2, name.trimmed(), recordio::Status::unknown);
      u.open(2, f + "   ", recordio::Status::unknown);  // trailing blanks are no part of the name
      recordio::write_free(u, 2, {fix});
    }
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(rtest::slurp(f), lines(1, 3));
}

TEST(Units, ConnectingAnotherFileClosesTheFirst) {
  rtest::ScratchDir dir;
  const std::string a = dir / "a.out", b = dir / "b.out";
  std::string a_when_b_opened;
  const auto o = rtest::run([&](Units& u) {
    u.open(3, a, recordio::Status::unknown);
    recordio::write_free(u, 3, {1});
    recordio::write_free(u, 3, {2});
    u.open(3, b, recordio::Status::unknown);
    a_when_b_opened = rtest::slurp(a);  // complete on disk already
    recordio::write_free(u, 3, {3});
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(a_when_b_opened, lines(1, 2));
  EXPECT_EQ(rtest::slurp(a), lines(1, 2));
  EXPECT_EQ(rtest::slurp(b), lines(3, 3));
}

TEST(Units, OldFilesAreReadFromTheStartAndKeepTheirPosition) {
  rtest::ScratchDir dir;
  const std::string f = dir / "zip_code.txt";
  rtest::spit(f, "1\n2\n3\n");
  std::int32_t a = 0, b = 0, c = 0;
  const auto o = rtest::run([&](Units& u) {
    u.open(1, f, recordio::Status::old);
    recordio::read_free(u, 1, {a});
    u.open(1, f, recordio::Status::old);  // same file: position kept
    recordio::read_free(u, 1, {b});
    u.close(1);
    u.open(1, f, recordio::Status::old);  // closed and connected again: from the start
    recordio::read_free(u, 1, {c});
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 1);
}

TEST(Units, ConsoleUnitsAreNotFiles) {
  rtest::ScratchDir dir;
  const std::string f = dir / "f.txt";
  rtest::spit(f, "x\n");
  Units u("test");
  EXPECT_THROW(u.open(5, f, recordio::Status::old), std::logic_error);
  EXPECT_THROW(u.open(6, f, recordio::Status::unknown), std::logic_error);
  EXPECT_THROW(u.close(6), std::logic_error);
  EXPECT_THROW(recordio::write_free(u, 7, {1}), std::logic_error);  // not connected
  u.open(1, f, recordio::Status::old);
  EXPECT_THROW(recordio::write_free(u, 1, {1}), std::logic_error);  // connected for input
  EXPECT_NO_THROW(u.close(9));                                      // closing a free unit: nothing
}

TEST(Units, PromptStaysOnItsLineAndIsFlushedAtOnce) {
  rtest::ConsoleIn in("25.5\n");
  rtest::ConsoleOut out;
  std::string seen_after_prompt;
  float lat = 0;
  const auto o = rtest::run(
      [&](Units& u) {
        static constexpr Format prompt{"(' enter latitude (degrees) : ',$)"};
        recordio::write_formatted(u, 6, prompt, {});
        seen_after_prompt = out.text();
        recordio::read_free(u, 5, {lat});
        recordio::write_free(u, 6, {lat});
      },
      in.get(), out.get());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(seen_after_prompt, " enter latitude (degrees) : ");
  EXPECT_EQ(out.text(), " enter latitude (degrees) :  25.5\n");
  EXPECT_EQ(lat, 25.5f);
}

// A console that is no terminal takes its lines in blocks, but a prompt is out before the read
// that answers it, and every line is out before the diagnostic of a failure.
TEST(Units, ConsoleInBlocksIsCompleteAtEveryReadAndAtAFailure) {
  rtest::ConsoleIn in("25.5\n");
  rtest::ConsoleOut out;
  std::string before_prompt, before_read, before_fail;
  const auto o = rtest::run(
      [&](Units& u) {
        recordio::write_free(u, 6, {" CALL BLMODEL ", "0826", "12"});
        before_prompt = out.text();
        static constexpr Format prompt{"(' enter latitude (degrees) : ',$)"};
        recordio::write_formatted(u, 6, prompt, {});
        float lat = 0;
        recordio::read_free(u, 5, {lat});
        before_read = out.text();
        recordio::write_free(u, 6, {lat});
        before_fail = out.text();
        recordio::read_free(u, 5, {lat});  // end of console input
      },
      in.get(), out.get(), recordio::ConsoleFlush::block);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "prog: console, record 2: end of console input\n");
  EXPECT_EQ(before_prompt, "");
  EXPECT_EQ(before_read, "  CALL BLMODEL 082612\n enter latitude (degrees) : ");
  EXPECT_EQ(before_fail, before_read);
  EXPECT_EQ(out.text(), before_read + " 25.5\n");
}

TEST(Units, ConsoleLinesAppearAtEveryStatement) {
  rtest::ConsoleOut out;
  Units u("test", stdin, out.get(), recordio::ConsoleFlush::statement);
  recordio::write_free(u, 6, {" CALL BLMODEL ", "0826", "12"});
  EXPECT_EQ(out.text(), "  CALL BLMODEL 082612\n");
  static constexpr Format step{"(/,/,10H time step,I5,/,/)"};
  recordio::write_formatted(u, 6, step, {1000});
  EXPECT_EQ(out.text(), "  CALL BLMODEL 082612\n\n\n time step 1000\n\n\n");
}

TEST(Units, SeveralTablesInOneProcess) {
  rtest::ConsoleOut out1, out2;
  rtest::ConsoleIn in1("1\n"), in2("2\n");
  Units u1("one", in1.get(), out1.get()), u2("two", in2.get(), out2.get());
  std::int32_t a = 0, b = 0;
  recordio::read_free(u2, 5, {b});
  recordio::read_free(u1, 5, {a});
  recordio::write_free(u1, 6, {a});
  recordio::write_free(u2, 6, {b});
  u1.stop();  // a console that is no terminal is written out in blocks, and at the end
  u2.stop();
  EXPECT_EQ(out1.text(), " 1\n");
  EXPECT_EQ(out2.text(), " 2\n");
  EXPECT_EQ(u1.program(), "one");
}

TEST(Units, RecordsAndRecordNumbers) {
  rtest::ScratchDir dir;
  const std::string in = dir / "in.txt", out = dir / "out.txt";
  rtest::spit(in, "first\r\nsecond\nlast without end");
  Units u("test");
  u.open(1, in, recordio::Status::old);
  EXPECT_EQ(u.next_record(1), "first");
  EXPECT_EQ(u.next_record(1), "second");
  try {
    u.fail(1, "bad value");
    FAIL();
  } catch (const recordio::Failure& f) {
    EXPECT_EQ(std::string(f.what()), in + ", record 2: bad value");
  }
  EXPECT_EQ(u.next_record(1), "last without end");
  try {
    u.next_record(1);
    FAIL();
  } catch (const recordio::Failure& f) {
    EXPECT_EQ(std::string(f.what()), in + ", record 4: end of file");
  }
  u.open(2, out, recordio::Status::unknown);
  u.put(2, "a\nb\n", 2);
  u.put(2, "c", 0);  // an open record
  try {
    u.fail(2, "refused");
    FAIL();
  } catch (const recordio::Failure& f) {
    EXPECT_EQ(std::string(f.what()), out + ", record 3: refused");
  }
  u.put(2, "d\n", 1);
  u.close(2);
  EXPECT_EQ(rtest::slurp(out), "a\nb\ncd\n");
}

// Far more output than one buffer holds arrives complete and in order.
TEST(Units, LongOutputArrivesComplete) {
  rtest::ScratchDir dir;
  const std::string f = dir / "obs.out";
  static constexpr Format obs{
      "(I2,1X,F7.0,1X,I4,'00',1X,2(F7.3,1X),3(F6.1,1X),F7.1,2(F6.1,1X),A4)"};
  std::string expected;
  const auto o = rtest::run([&](Units& u) {
    u.open(3, f, recordio::Status::unknown);
    for (int i = 0; i < 5000; ++i) {
      const float x = static_cast<float>(i) * 0.01f;
      const std::initializer_list<recordio::Out> items = {13, 920824.0f, i % 2400, x, -x, x,
                                                          x,  x,         x,        x, x,  "lsm0"};
      recordio::render_formatted(expected, obs,
                                 std::span<const recordio::Out>(items.begin(), items.size()));
      recordio::write_formatted(u, 3, obs, items);
    }
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(rtest::slurp(f).size(), 5000u * 81u);
  EXPECT_EQ(rtest::slurp(f), expected);
}

// ---------------------------------------------------------------------------------------------
// Failures: one line on standard error, status 1, files already written complete.

TEST(Failures, EachKindGivesOneLine) {
  rtest::ScratchDir dir;
  const std::string missing = dir / "model_input.txt";
  const std::string nodir = dir / "no/such/dir/out.dat";
  const std::string short_file = dir / "short.in";
  rtest::spit(short_file, "1 2\n");
  struct Case {
    const char* name;
    std::function<void(Units&)> body;
    std::string line;
  };
  const Case cases[] = {
      {"missing old file", [&](Units& u) { u.open(1, missing, recordio::Status::old); },
       "prog: " + missing + ", record 0: cannot open for reading (No such file or directory)\n"},
      {"directory as old file", [&](Units& u) { u.open(1, dir.path(), recordio::Status::old); },
       "prog: " + dir.path() + ", record 0: cannot open for reading (Is a directory)\n"},
      {"uncreatable file", [&](Units& u) { u.open(11, nodir, recordio::Status::unknown); },
       "prog: " + nodir + ", record 0: cannot create (No such file or directory)\n"},
      {"old file name holding a NUL byte, its part before the byte a real file",
       [&](Units& u) { u.open(1, short_file + std::string("\0x", 2), recordio::Status::old); },
       "prog: " + short_file + "^@x, record 0: cannot open for reading (Invalid argument)\n"},
      {"new file name holding a NUL byte",
       [&](Units& u) {
         u.open(11, dir / "out.dat" + std::string("\0", 1), recordio::Status::unknown);
       },
       "prog: " + dir / "out.dat" + "^@, record 0: cannot create (Invalid argument)\n"},
      {"end of file",
       [&](Units& u) {
         u.open(1, short_file, recordio::Status::old);
         float a, b, c;
         recordio::read_free(u, 1, {a, b, c});
       },
       "prog: " + short_file + ", record 2: end of file\n"},
      {"end of console input",
       [&](Units& u) {
         recordio::Text<12> name;
         recordio::read_formatted(u, 5, Format{"(A12)"}, {name});
       },
       "prog: console, record 1: end of console input\n"},
      {"write to a full device, found at the end",
       [&](Units& u) {
         u.open(4, "/dev/full", recordio::Status::unknown);
         recordio::write_free(u, 4, {1.0f});
       },
       "prog: /dev/full, record 1: write failed (No space left on device)\n"},
      {"write to a full device, found at close",
       [&](Units& u) {
         u.open(4, "/dev/full", recordio::Status::unknown);
         recordio::write_free(u, 4, {1.0f});
         recordio::write_free(u, 4, {2.0f});
         u.close(4);
       },
       "prog: /dev/full, record 1: write failed (No space left on device)\n"},
      {"bad format text at run time", [&](Units&) { Format f{"(I5"}; },
       "prog: bad format text '(I5' at column 4: missing ')'\n"},
      {"out of memory before any record", [&](Units&) { throw std::bad_alloc(); },
       "prog: console, record 0: out of memory\n"},
      {"missing file whose name holds a line feed and a tab",
       [&](Units& u) { u.open(1, dir / "a\nb\tc", recordio::Status::old); },
       "prog: " + dir / "a^Jb^Ic" +
           ", record 0: cannot open for reading (No such file or directory)\n"},
      {"anything else thrown, its text on two lines",
       [&](Units&) { throw std::runtime_error("two\nlines"); }, "prog: two^Jlines\n"},
      {"anything else thrown", [&](Units&) { throw 42; }, "prog: unexpected failure\n"},
      {"refused value", [&](Units& u) { u.fail(6, "storm heading missing"); },
       "prog: console, record 1: storm heading missing\n"},
  };
  for (const Case& c : cases) {
    const auto o = rtest::run(c.body);
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, c.line) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"))
      << "a name cut at its NUL byte was created";
}

// Running out of memory names the record the program was reading or writing, or the file it
// closed last.
TEST(Failures, OutOfMemoryNamesWhereTheProgramWas) {
  rtest::ScratchDir dir;
  const std::string in = dir / "zip_code.txt", out = dir / "out.dat";
  rtest::spit(in, "1\n2\n3\n");
  struct Case {
    const char* what;
    std::function<void(Units&)> body;
    std::string line;
  };
  const Case cases[] = {
      {"reading",
       [&](Units& u) {
         u.open(1, in, recordio::Status::old);
         std::int32_t a, b;
         recordio::read_free(u, 1, {a});
         recordio::read_free(u, 1, {b});
         throw std::bad_alloc();
       },
       "prog: " + in + ", record 2: out of memory\n"},
      {"writing",
       [&](Units& u) {
         u.open(3, out, recordio::Status::unknown);
         recordio::write_free(u, 3, {1});
         recordio::write_free(u, 3, {2});
         throw std::bad_alloc();
       },
       "prog: " + out + ", record 3: out of memory\n"},
      {"after the file was closed",
       [&](Units& u) {
         u.open(1, in, recordio::Status::old);
         std::int32_t a;
         recordio::read_free(u, 1, {a});
         u.close(1);
         throw std::bad_alloc();
       },
       "prog: " + in + ", record 1: out of memory\n"},
  };
  for (const Case& c : cases) {
    const auto o = rtest::run(c.body);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.err, c.line) << c.what;
  }
}

TEST(Failures, ConsoleOutputThatCannotBeWritten) {
  std::FILE* full = std::fopen("/dev/full", "w");
  const auto o = rtest::run([](Units& u) { recordio::write_free(u, 6, {1}); }, nullptr, full);
  std::fclose(full);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "prog: console, record 1: write failed (No space left on device)\n");
}

// The first failure is the one reported; a unit that also fails while everything is closed
// adds nothing, and the files written before are complete.
TEST(Failures, FirstFailureOnlyAndFilesComplete) {
  rtest::ScratchDir dir;
  const std::string out = dir / "out.dat", missing = dir / "Cyclar_0826_12.in";
  bool after = false;
  const auto o = rtest::run([&](Units& u) {
    u.open(1, out, recordio::Status::unknown);
    for (int i = 1; i <= 3; ++i) recordio::write_free(u, 1, {i});
    u.open(4, "/dev/full", recordio::Status::unknown);
    recordio::write_free(u, 4, {1});
    u.open(11, missing, recordio::Status::old);
    after = true;
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "prog: " + missing +
                       ", record 0: cannot open for reading (No such file or directory)\n");
  EXPECT_FALSE(after);
  EXPECT_EQ(rtest::slurp(out), lines(1, 3));
}

TEST(Failures, NormalEndPrintsNothingAndClosesEverything) {
  rtest::ScratchDir dir;
  const std::string f = dir / "contour.dat";
  rtest::ConsoleOut out;
  const auto o = rtest::run(
      [&](Units& u) {
        u.open(3, f, recordio::Status::unknown);
        recordio::write_free(u, 3, {1.5f, 2});
        recordio::write_formatted(u, 6, Format{"(' enter input filename: ',$)"}, {});
      },
      nullptr, out.get());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(rtest::slurp(f), " 1.5 2\n");
  EXPECT_EQ(out.text(), " enter input filename: ");
}

// Free-format records read back bit for bit through a file.
TEST(FreeRoundTrip, RealsThroughAFile) {
  rtest::ScratchDir dir;
  const std::string f = dir / "wind.in";
  std::vector<float> values;
  std::uint32_t state = 12345;
  while (values.size() < 100000) {
    state = state * 1664525u + 1013904223u;
    float x;
    std::memcpy(&x, &state, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  Units w("test");
  w.open(11, f, recordio::Status::unknown);
  for (std::size_t i = 0; i < values.size(); i += 5)
    recordio::write_free(w, 11,
                         {values[i], values[i + 1], values[i + 2], values[i + 3], values[i + 4]});
  w.close(11);
  Units r("test");
  r.open(11, f, recordio::Status::old);
  for (std::size_t i = 0; i < values.size(); i += 5) {
    float a, b, c, d, e;
    recordio::read_free(r, 11, {a, b, c, d, e});
    const float got[] = {a, b, c, d, e};
    for (int k = 0; k < 5; ++k)
      ASSERT_EQ(std::memcmp(&got[k], &values[i + k], sizeof(float)), 0) << i + k;
  }
}

}  // namespace
