// Constexpr parser of format texts (included at the end of recordio.hpp).
//
// The text is parsed once, into a flat element list: repeat counts and groups are expanded
// here, so rendering and reading a record is a walk over `elems()`. Literals keep offsets into
// the text, which must therefore outlive the Format (a string literal always does).
//
// Accepted, blanks allowed between elements and matched without regard to case:
//   ( list )            list = element { [,] element }
//   [r]Iw [r]Fw.d [r]Ew.d [r]Aw      data descriptors, w >= 1 (E also needs d >= 1)
//   [n]X                n blanks on output, n columns skipped on input (X alone is 1X)
//   [r]/                record end
//   nHccc 'ccc'         literals ('' inside apostrophes stands for one apostrophe)
//   r( list )           a group, one level deep
//   $                   last element only: the statement leaves its record open
// Anything else throws FormatError, which makes a constant evaluation fail to compile.
#pragma once

namespace recordio {
namespace detail {

// Throws FormatError "bad format text '<text>' at column <pos+1>: <what>". Not constexpr on
// purpose: reaching it during constant evaluation is the compile error.
[[noreturn]] void format_error(std::string_view text, std::size_t pos, const char* what);

constexpr bool fmt_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool fmt_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char fmt_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace detail

constexpr Format::Format(std::string_view text) : text_(text) {
  using detail::format_error;
  const std::size_t n = text.size();
  if (n > 0xFFFF) format_error(text, 0, "format text too long");
  std::size_t i = 0;

  auto skip = [&] {
    while (i < n && detail::fmt_blank(text[i])) ++i;
  };
  // An unsigned number of at most four digits; false if there is none.
  auto number = [&](std::uint16_t& v) {
    if (i >= n || !detail::fmt_digit(text[i])) return false;
    unsigned r = 0;
    while (i < n && detail::fmt_digit(text[i])) {
      r = r * 10 + static_cast<unsigned>(text[i] - '0');
      if (r > 9999) format_error(text, i, "number too large");
      ++i;
    }
    v = static_cast<std::uint16_t>(r);
    return true;
  };
  auto push = [&](const Elem& e, std::size_t at) {
    if (count_ >= kMaxElems) format_error(text, at, "too many elements after expansion");
    elems_[count_++] = e;
  };
  auto literal = [&](std::size_t pos, std::size_t len, std::size_t at) {
    Elem e;
    e.op = Op::Literal;
    e.pos = static_cast<std::uint16_t>(pos);
    e.len = static_cast<std::uint16_t>(len);
    if (len > 0) push(e, at);
  };

  skip();
  if (i >= n || text[i] != '(') format_error(text, i, "expected '('");
  ++i;

  bool in_group = false;
  std::size_t group_start = 0;
  std::uint16_t group_rep = 1;
  enum { kStart, kElem, kComma } last = kStart;
  bool closed = false;

  while (!closed) {
    skip();
    if (i >= n) format_error(text, i, "missing ')'");
    const std::size_t at = i;
    const char c = detail::fmt_upper(text[i]);

    if (c == ')') {
      if (last == kComma) format_error(text, at, "element expected after ','");
      ++i;
      if (in_group) {
        const std::size_t len = count_ - group_start;
        if (len == 0) format_error(text, at, "empty group");
        for (std::uint16_t k = 1; k < group_rep; ++k)
          for (std::size_t j = 0; j < len; ++j) push(elems_[group_start + j], at);
        in_group = false;
        last = kElem;
      } else {
        closed = true;
      }
      continue;
    }
    if (dollar_) format_error(text, at, "'$' must be the last element");
    if (c == ',') {
      if (last != kElem) format_error(text, at, "element expected before ','");
      ++i;
      last = kComma;
      continue;
    }

    std::uint16_t r = 1;
    const bool has_r = number(r);
    if (has_r && r == 0) format_error(text, at, "count must be at least 1");
    if (i >= n) format_error(text, i, "missing ')'");
    const char d = detail::fmt_upper(text[i]);
    Elem e;
    switch (d) {
      case 'I':
      case 'F':
      case 'E':
      case 'A': {
        ++i;
        e.op = d == 'I' ? Op::I : d == 'F' ? Op::F : d == 'E' ? Op::E : Op::A;
        if (!number(e.w) || e.w == 0) format_error(text, i, "field width expected");
        if (d == 'F' || d == 'E') {
          if (i >= n || text[i] != '.') format_error(text, i, "'.' and decimals expected");
          ++i;
          if (!number(e.d)) format_error(text, i, "decimals expected");
          if (d == 'E' && e.d == 0) format_error(text, i, "E needs at least one digit");
        }
        for (std::uint16_t k = 0; k < r; ++k) push(e, at);
        break;
      }
      case 'X':
        ++i;
        e.op = Op::X;
        e.w = r;
        push(e, at);
        break;
      case '/':
        ++i;
        e.op = Op::Slash;
        for (std::uint16_t k = 0; k < r; ++k) push(e, at);
        break;
      case 'H': {
        if (!has_r) format_error(text, at, "H needs a character count");
        ++i;
        if (n - i < r) format_error(text, at, "H literal runs past the end of the text");
        literal(i, r, at);
        i += r;
        break;
      }
      case '\'': {
        if (has_r) format_error(text, at, "no count allowed before a literal");
        ++i;
        std::size_t start = i;
        for (;;) {
          while (i < n && text[i] != '\'') ++i;
          if (i >= n) format_error(text, at, "unterminated literal");
          if (i + 1 < n && text[i + 1] == '\'') {  // '' stands for one apostrophe
            literal(start, i + 1 - start, at);
            i += 2;
            start = i;
            continue;
          }
          literal(start, i - start, at);
          ++i;
          break;
        }
        break;
      }
      case '$':
        if (has_r || in_group) format_error(text, at, "'$' must be the last element");
        ++i;
        dollar_ = true;
        break;
      case '(':
        if (in_group) format_error(text, at, "groups nest one level only");
        ++i;
        in_group = true;
        group_start = count_;
        group_rep = r;
        last = kStart;
        continue;
      default: format_error(text, at, "unknown descriptor");
    }
    last = kElem;
  }
  skip();
  if (i != n) format_error(text, i, "text after the closing ')'");
  chars_ = dollar_ ? 0 : 1;
  for (std::size_t k = 0; k < count_; ++k) {
    const Elem& e = elems_[k];
    if (e.op == Op::I || e.op == Op::F || e.op == Op::E || e.op == Op::A) ++descriptors_;
    chars_ += e.op == Op::Slash ? 1 : e.op == Op::Literal ? e.len : e.w;
  }
}

}  // namespace recordio
