// Record layer: units, format texts, formatted and free-format records, fixed-length texts.
//
// Every console and file transfer of the system goes through this layer. A program owns one
// `Units` table (no global state); it connects small unit numbers to files by name and writes
// or reads whole records (lines) under a format text or in free format.
//
// Failures: every input or output failure throws `Failure`, whose text names the file (or
// "console") and the record number. `run_program` turns it into ONE line on standard error,
// "<program>: <file>, record <n>: <what>", after flushing and closing every unit, and returns
// the failure exit status 1. A normal end flushes and closes every unit, prints nothing and
// returns 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace recordio {

// ---------------------------------------------------------------------------------------------
// Failure

// An input or output failure, or a refused input value. what() is the full diagnostic without
// the program name, e.g. "model_input.txt, record 12: malformed number 'x2.5' for F5.2".
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Fixed-length texts

// A text of exactly N characters, blank-padded. Assigning a shorter value pads it with blanks on
// the right; a longer one is cut on the right.
template <std::size_t N>
struct Text {
  std::array<char, N> c;
  constexpr Text() { c.fill(' '); }
  constexpr Text(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  constexpr void assign(std::string_view s) {
    for (std::size_t i = 0; i < N; ++i) c[i] = i < s.size() ? s[i] : ' ';
  }
  constexpr std::string_view view() const { return {c.data(), N}; }
  // The text without its trailing blanks: the form in which a text names a file.
  constexpr std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ') --n;
    return {c.data(), n};
  }
  static constexpr std::size_t size() { return N; }
  friend constexpr bool operator==(const Text&, const Text&) = default;
};

template <std::size_t N>
constexpr void copy_text(Text<N>& target, std::string_view source) {
  target.assign(source);
}

// Joins the pieces in order and assigns the result to target (pad or cut).
template <std::size_t N>
constexpr void concat_text(Text<N>& target, std::initializer_list<std::string_view> pieces) {
  std::size_t k = 0;
  for (std::string_view p : pieces)
    for (char ch : p)
      if (k < N) target.c[k++] = ch;
  for (; k < N; ++k) target.c[k] = ' ';
}

// ---------------------------------------------------------------------------------------------
// Format texts
//
// A parsed format text: "(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))". Elements: Iw, Fw.d, Ew.d, Aw
// with optional repeat counts; r(list) groups (one level); nX / X; slash; nH literals and
// apostrophe literals; `$` as the last element. Groups and repeat counts are expanded when the
// text is parsed, so working through a format is a walk over a flat list. The constructor is
// constexpr: `static constexpr Format f{"(...)"};` parses at compile time and a malformed text is
// a compile error; at run time a malformed text throws FormatError. The Format refers to its text
// (literals are offsets into it): the text must outlive it, as a string literal does.

class FormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

enum class Op : std::uint8_t { I, F, E, A, X, Slash, Literal };

struct Elem {
  Op op{};
  std::uint16_t w = 0;    // field width (I, F, E, A), column count (X)
  std::uint16_t d = 0;    // decimals (F, E)
  std::uint16_t pos = 0;  // Literal: offset of the literal's first character in the format text
  std::uint16_t len = 0;  // Literal: number of characters
};

class Format {
 public:
  static constexpr std::size_t kMaxElems = 64;

  constexpr explicit Format(std::string_view text);  // defined in format_parse.hpp

  constexpr std::string_view text() const { return text_; }
  constexpr std::span<const Elem> elems() const { return {elems_.data(), count_}; }
  constexpr bool dollar() const { return dollar_; }           // ends with `$`: no record end
  constexpr int descriptors() const { return descriptors_; }  // number of data descriptors
  constexpr std::string_view literal(const Elem& e) const { return text_.substr(e.pos, e.len); }
  // Characters one statement with a full item list writes, line ends included.
  constexpr std::size_t chars() const { return chars_; }

 private:
  std::string_view text_;
  std::array<Elem, kMaxElems> elems_{};
  std::size_t count_ = 0;
  int descriptors_ = 0;
  std::size_t chars_ = 0;
  bool dollar_ = false;
};

// ---------------------------------------------------------------------------------------------
// Items

// A value written by a statement: an integer, a real or a text.
struct Out {
  enum class Kind : std::uint8_t { Int, Real, Text } kind;
  std::int32_t i = 0;
  float f = 0.0f;
  std::string_view s;
  constexpr Out(std::int32_t v) : kind(Kind::Int), i(v) {}       // NOLINT: implicit on purpose
  constexpr Out(float v) : kind(Kind::Real), f(v) {}             // NOLINT
  constexpr Out(std::string_view v) : kind(Kind::Text), s(v) {}  // NOLINT
  constexpr Out(const char* v) : kind(Kind::Text), s(v) {}       // NOLINT
  template <std::size_t N>
  constexpr Out(const Text<N>& t) : kind(Kind::Text), s(t.view()) {}  // NOLINT
  Out(double) = delete;  // every stored real is single precision: convert explicitly
};

// A variable filled by a read statement: an integer, a real or a fixed-length text.
struct In {
  enum class Kind : std::uint8_t { Int, Real, Text } kind;
  void* p;
  std::size_t n = 0;                               // text length
  In(std::int32_t& v) : kind(Kind::Int), p(&v) {}  // NOLINT: implicit on purpose
  In(float& v) : kind(Kind::Real), p(&v) {}        // NOLINT
  template <std::size_t N>
  In(Text<N>& t) : kind(Kind::Text), p(t.c.data()), n(N) {}  // NOLINT
};

// ---------------------------------------------------------------------------------------------
// Rendering and parsing without a unit (used by the unit statements below, by writers that
// prepare records in memory, by tests and by benchmarks).

// Appends the records that `write_formatted` would write: each record end is '\n'; a format
// ending in `$` leaves the last record open (no '\n').
//   Iw   right-justified decimal, minus sign if negative; w asterisks if it does not fit.
//   Fw.d the stored float rounded to d decimals (exact binary ties away from zero), point always
//        written ("50.", "0."), "0.500" with the zero when it fits and ".500" when not; a
//        negative value that rounds to zero keeps its sign ("-0.0"; negative zero has none);
//        NaN, Inf, -Inf right-justified; w asterisks if it does not fit.
//   Ew.d " 0.123E+02" / "-0.123E+02", the zero dropped when the field has no room for it
//        (".123E+02"); d significant digits, rounded like F; zero is "0.000E+00".
//   Aw   a text of length n: w-n blanks then the text when w >= n, else its first w characters.
//   nX   n blanks; slash ends a record; literals are copied.
// Fewer items than data descriptors end the statement at the next data descriptor (literals,
// X and slashes before it are still written). More items, or an item whose kind does not fit
// its descriptor (I: integer, F/E: real, A: text), throw std::logic_error and append nothing.
void render_formatted(std::string& out, const Format& fmt, std::span<const Out> items);

// Appends one free-format record and its '\n': a leading blank, then the items; a number is
// preceded by one blank unless the record so far ends with a blank; a text item is written as
// its characters. Reals use the shortest form that reads back to the same float, in fixed
// notation with a decimal point where the magnitude allows ("5.0", "0.00004", "-2.81",
// "920824.0") when 1e-5 <= |x| < 1e9, with an exponent otherwise ("1.5E-07"); zero is "0.0"
// (negative zero "-0.0"). NaN, Inf and -Inf are written as such and are refused when read.
void render_free(std::string& out, std::span<const Out> items);

// One real in the form render_free gives it, alone (no blanks, no line end): for diagnostics.
std::string free_form(float x);

// ---------------------------------------------------------------------------------------------
// Diagnostics

// A value or a file name as a diagnostic shows it: every byte visible and the whole of bounded
// length. Printable ASCII and well-formed UTF-8 of visible characters stay as they are; any
// other byte is written as `cat -v` writes it: a control character in caret notation (NUL ^@,
// tab ^I, line feed ^J, DEL ^?), a byte from 0x80 on as M- and the notation of its low seven
// bits (0xE9 alone is M-i). A text longer than 120 bytes shows its first 80 and last 30 bytes
// around "[... <n> bytes ...]".
std::string shown(std::string_view s);

// "<file>, record <n>: " with the file name shown as above ('' for an empty name): the start of
// every diagnostic about a file, also for one raised away from a unit.
std::string place(std::string_view file, long record);

// ---------------------------------------------------------------------------------------------
// Units

// How Units::open connects a file: `old`, an existing file read from its start; `unknown`, a file
// created or replaced that then holds exactly the records written through this connection.
//
// A file connected `unknown` is written under a temporary name in its own directory,
// ".<name>.part-<pid>", and renamed to its name when the unit is closed (by close, by connecting
// the unit to another file, or by stop at the end of the program or at a failure). Until then
// an earlier file of that name stays as it was; a write that failed leaves no file (the
// temporary one is removed). A program killed by SIGINT, SIGTERM, SIGHUP or SIGPIPE while
// run_program runs it removes its temporary files and ends by that signal, so a killed run
// leaves complete files under their names and no partial ones; SIGKILL leaves the temporary
// files. A name that exists and is not a regular file (a device such as /dev/full, a FIFO, a
// symbolic link) is written in place, as it is: renaming would replace it.
enum class Status { old, unknown };

// The console's unit numbers: 5 reads, 6 writes.
inline constexpr int console_in = 5;
inline constexpr int console_out = 6;

// When console output (unit 6) is handed to the system: at the end of every statement, so that
// prompts and progress lines appear at once, or in large blocks like a file (and always before a
// console read and at the end). `automatic`: every statement on a terminal, blocks otherwise (a
// program whose console goes to a file or a pipe writes hundreds of thousands of lines).
enum class ConsoleFlush { automatic, statement, block };

class Units {
 public:
  // Units 5 and 6 are the console: `in` and `out`. `program` names the program in diagnostics.
  explicit Units(std::string program, std::FILE* in = stdin, std::FILE* out = stdout,
                 ConsoleFlush flush = ConsoleFlush::automatic);
  ~Units();  // flushes and closes every connected unit
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  const std::string& program() const;

  // Connects `unit` to the file `name` (trailing blanks removed). Reconnecting a unit to the file
  // it already holds changes nothing and keeps the position; connecting it to another file closes
  // the first (see Status). A file name holding a NUL byte fails (it would name another file).
  void open(int unit, std::string_view name, Status status);
  void close(int unit);  // flushes and closes; the unit may be connected again

  // Appends already rendered text (one or more records ending in '\n', or an open record) to a
  // unit; `records` is the number of records it completes. File output is buffered and handed
  // to the system in large blocks; unit 6 is flushed at the end of every statement, so prompts
  // and progress lines appear at once. A write that fails throws Failure naming the first
  // record not yet written; the unit then takes no more output.
  void put(int unit, std::string_view text, int records);

  // The next record of an input unit, without its line end ("\n" or "\r\n"); valid until the
  // next read on the unit. Reading unit 5 flushes unit 6 first. Throws Failure at the end of the
  // file ("end of file", or "end of console input" for unit 5) naming the record it looked for.
  std::string_view next_record(int unit);

  // Throws Failure "<file or console>, record <n>: <what>" for the record the unit is on: for
  // input the last record read, for output the record being written.
  [[noreturn]] void fail(int unit, std::string_view what);

  // The "<file or console>, record <n>: " that `fail` would put before its text now, for a
  // diagnostic raised later about a value read from that record.
  std::string place(int unit);

  // Flushes and closes every connected unit (the normal end, and the first step of a failure).
  // Units 5 and 6 stay connected (unit 6 is flushed). If a flush or close fails, the remaining
  // units are still closed and the first failure is thrown afterwards.
  void stop();

  // Makes this table's program the only run of the system in directory `dir` while the table
  // lives: an advisory lock (flock) on the directory itself, which leaves no file behind and
  // which the system releases when the process ends, however it ends. Called before anything
  // is written. Throws Failure "<dir>, record 0: another run is using this directory: one run
  // per directory at a time" when another run holds it, or naming why the directory cannot be
  // opened or locked.
  void lock_directory(std::string_view dir);

  // One warning line "<program>: <what>" on standard error (console output flushed first); the
  // program goes on.
  void warn(std::string_view what);

  // Where the program was when it ran out of memory: the place of the unit used last (the
  // record being read or written), or of the file it closed last; the console's if none.
  std::string last_place();

 private:
  friend void write_formatted(Units&, int, const Format&, std::initializer_list<Out>);
  friend void read_formatted(Units&, int, const Format&, std::initializer_list<In>);
  friend void write_free(Units&, int, std::initializer_list<Out>);
  friend void read_free(Units&, int, std::initializer_list<In>);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Statements. Each is one call that carries its complete item list. Using a unit that is not
// connected, writing an input unit or reading an output unit is a std::logic_error.

// Writes the records of render_formatted to the unit.
void write_formatted(Units& u, int unit, const Format& fmt, std::initializer_list<Out> items);

// Reads from the start of the next record; a slash moves on to the record after it. Columns past
// the end of a short record read as blanks, and the rest of the last record is skipped.
//   Iw   blanks ignored; optional sign and digits; all blank is 0.
//   Fw.d, Ew.d  blanks ignored; optional sign, digits with an optional point, optional exponent
//        (E or D, either case, optionally signed); without a point the last d digits are the
//        fraction ("255" in F5.2 is 2.55); all blank is 0; below the smallest float reads as 0.
//   Aw   into a text of length n: the last n of the w characters when w >= n, else the w
//        characters followed by n-w blanks.
//   nX and literals skip columns.
// A field of any other form throws Failure "<file>, record <n>: malformed number '<field>' for
// F5.2" (or "number out of range ..." for a value beyond the float or int32 range).
void read_formatted(Units& u, int unit, const Format& fmt, std::initializer_list<In> items);

// Writes one record by render_free.
void write_free(Units& u, int unit, std::initializer_list<Out> items);

// Reads integers and reals (a text item is a std::logic_error) from the start of the next
// record, across as many records as it takes; values are separated by blanks, a comma (with or
// without blanks) or line ends, and blank lines supply none. The rest of the record holding the
// last value is skipped. Integer: optionally signed digits. Real: optionally signed digits with
// an optional point and exponent (E, e, D, d); an integer form is accepted. Anything else
// ("1.5" for an integer, "nan", "inf", "3*1.0", an overflow) throws Failure naming the record and
// the text; two commas with no value between them, or a comma before the first value, throw
// Failure "empty value before ','". End of input before the last value is a Failure.
void read_free(Units& u, int unit, std::initializer_list<In> items);

// Runs a program body: on a normal return, stop() and 0; on Failure, stop(), then one line
// "<program>: <what>" on standard error and 1. Any other std::exception is reported the same
// way (std::bad_alloc as "<last_place()>out of memory"). If stop() fails as well, only the
// first failure is reported. The line shows every byte visibly and is cut to a bounded length
// as `shown` does. While the body runs, SIGINT, SIGTERM, SIGHUP and SIGPIPE (those not ignored
// when it starts) remove the temporary files of the connected units before they end the
// process. `main` returns what this returns.
int run_program(std::string program, const std::function<void(Units&)>& body, std::FILE* in = stdin,
                std::FILE* out = stdout, ConsoleFlush flush = ConsoleFlush::automatic);

}  // namespace recordio

#include "recordio/format_parse.hpp"  // constexpr definition of Format::Format
