// Checks shared by the fuzz targets: splitting input into records the way a unit does, the
// expected outcome of a formatted read of a record, and the free-format round trip of values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/feed.hpp"
#include "fuzz/oracle.hpp"
#include "recordio/recordio.hpp"

namespace check {

// The records of a byte stream: lines ended by '\n' (the last may lack it), one '\r' before the
// line end dropped.
inline std::vector<std::string_view> records(std::string_view s) {
  std::vector<std::string_view> r;
  while (!s.empty()) {
    const std::size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    r.push_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return r;
}

// A variable of a read statement as the checks see it.
struct Slot {
  recordio::In::Kind kind;
  void* p;        // nullptr: the field is checked for its form only
  std::size_t n;  // text length
};
inline Slot slot(const recordio::In& in) { return {in.kind, in.p, in.n}; }

// The w columns of `rec` from `col` on, blank-padded past its end.
inline std::string field(std::string_view rec, std::size_t col, std::size_t w) {
  std::string f(w, ' ');
  if (col < rec.size()) {
    const std::size_t k = std::min(w, rec.size() - col);
    f.replace(0, k, rec.substr(col, k));
  }
  return f;
}

// What a formatted read of `slots` under `fmt` must do, starting at records[next]:
//   ok: every field has its form; the values it must store are compared with the slots;
//   otherwise the 1-based record number on which it must fail.
struct Expect {
  bool ok = true;
  long fail_record = 0;
  std::size_t records_used = 0;
};

// Works out the expected outcome and, when the read succeeded (`read_ok`), compares the stored
// values with what the fields hold. `first_record` is the 1-based number of records[next].
inline Expect formatted(const recordio::Format& fmt, std::span<const Slot> slots,
                        const std::vector<std::string_view>& recs, std::size_t next, bool read_ok) {
  using recordio::Op;
  Expect x;
  if (next >= recs.size()) {
    x.ok = false;
    x.fail_record = static_cast<long>(next) + 1;
    return x;
  }
  std::size_t r = next;
  std::string_view rec = recs[r];
  std::size_t col = 0, k = 0;
  for (const recordio::Elem& e : fmt.elems()) {
    if (e.op == Op::X) {
      col += e.w;
      continue;
    }
    if (e.op == Op::Literal) {
      col += e.len;
      continue;
    }
    if (e.op == Op::Slash) {
      ++r;
      if (r >= recs.size()) {
        x.ok = false;
        x.fail_record = static_cast<long>(r) + 1;
        return x;
      }
      rec = recs[r];
      col = 0;
      continue;
    }
    if (k == slots.size()) break;
    const Slot& s = slots[k++];
    const std::string f = field(rec, col, e.w);
    col += e.w;
    if (e.op == Op::A) {
      if (!read_ok || s.p == nullptr) continue;
      std::string want = e.w >= s.n ? f.substr(e.w - s.n) : f + std::string(s.n - e.w, ' ');
      if (std::string_view(static_cast<const char*>(s.p), s.n) != want)
        feed::broken("A" + std::to_string(e.w) + " of '" + f + "' stored '" +
                     std::string(static_cast<const char*>(s.p), s.n) + "'");
      continue;
    }
    const std::string t = oracle::without_blanks(f);
    if (e.op == Op::I) {
      std::int32_t v = 0;
      const oracle::R res = t.empty() ? oracle::R::Ok : oracle::integer(t, v);
      if (res != oracle::R::Ok) {
        x.ok = false;
        x.fail_record = static_cast<long>(r) + 1;
        return x;
      }
      if (read_ok && s.p != nullptr && *static_cast<const std::int32_t*>(s.p) != v)
        feed::broken("I" + std::to_string(e.w) + " of '" + f + "' stored " +
                     std::to_string(*static_cast<const std::int32_t*>(s.p)) + ", expected " +
                     std::to_string(v));
    } else {
      float v = 0.0f;
      const oracle::R res = t.empty() ? oracle::R::Ok : oracle::real(t, e.d, v);
      if (res != oracle::R::Ok) {
        x.ok = false;
        x.fail_record = static_cast<long>(r) + 1;
        return x;
      }
      if (!read_ok || s.p == nullptr) continue;
      const float got = *static_cast<const float*>(s.p);
      if (!oracle::same_bits(got, v))
        feed::broken("F/E field '" + f + "' (d=" + std::to_string(e.d) + ") stored " +
                     std::to_string(got) + ", expected " + std::to_string(v));
    }
  }
  x.records_used = r - next + 1;
  return x;
}

// A diagnostic is one line of bounded length in which every byte is visible: no control
// character, and bytes from 0x80 on only as parts of well-formed UTF-8.
inline void visible_line(std::string_view s) {
  constexpr std::size_t bound = 2000;
  if (s.size() > bound) feed::broken("diagnostic of " + std::to_string(s.size()) + " bytes");
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f)
      feed::broken("diagnostic with control byte " + std::to_string(c) + ": " + std::string(s));
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead byte and the number of continuation bytes; overlong forms and surrogates excluded.
    const std::size_t n = c >= 0xC2 && c <= 0xDF   ? 1
                          : c >= 0xE0 && c <= 0xEF ? 2
                          : c >= 0xF0 && c <= 0xF4 ? 3
                                                   : 0;
    if (n == 0 || i + n >= s.size())
      feed::broken("diagnostic with a byte that is not UTF-8: " + std::string(s));
    std::uint32_t cp = c & (n == 1 ? 0x1F : n == 2 ? 0x0F : 0x07);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) feed::broken("diagnostic with broken UTF-8: " + std::string(s));
      cp = cp << 6 | (b & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp < 0xA0)
      feed::broken("diagnostic with an invisible or ill-formed character: " + std::string(s));
    i += n + 1;
  }
}

// The Failure text must name the console and the record it happened on.
inline void failure_names(const recordio::Failure& f, std::string_view where, long record) {
  visible_line(f.what());
  const std::string want = std::string(where) + ", record " + std::to_string(record) + ": ";
  if (std::string_view(f.what()).substr(0, want.size()) != want)
    feed::broken("failure '" + std::string(f.what()) + "', expected it to start with '" + want +
                 "'");
}

// Every value, written in free format and read back in free format, is bit-identical.
inline void free_round_trip(std::span<const float> reals, std::span<const std::int32_t> ints) {
  std::string text;
  for (float v : reals) recordio::render_free(text, std::array<recordio::Out, 1>{v});
  for (std::int32_t v : ints) recordio::render_free(text, std::array<recordio::Out, 1>{v});
  feed::Console con(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  recordio::Units u("roundtrip", con.in(), con.out());
  try {
    for (float v : reals) {
      float back = 0.0f;
      recordio::read_free(u, 5, {back});
      if (!oracle::same_bits(back, v))
        feed::broken("real " + std::to_string(v) + " read back as " + std::to_string(back));
    }
    for (std::int32_t v : ints) {
      std::int32_t back = 0;
      recordio::read_free(u, 5, {back});
      if (back != v)
        feed::broken("integer " + std::to_string(v) + " read back as " + std::to_string(back));
    }
  } catch (const recordio::Failure& f) {
    feed::broken(std::string("free-format text written by the layer does not read back: ") +
                 f.what() + "\n--- text ---\n" + text);
  }
}

// Calls read_formatted with a run-time list of variables (the statement takes its items as an
// initializer list).
template <std::size_t... I>
void read_formatted_n(recordio::Units& u, int unit, const recordio::Format& fmt,
                      std::span<const recordio::In> in, std::index_sequence<I...>) {
  recordio::read_formatted(u, unit, fmt, {in[I]...});
}
template <std::size_t N>
void read_formatted_fixed(recordio::Units& u, int unit, const recordio::Format& fmt,
                          std::span<const recordio::In> in) {
  read_formatted_n(u, unit, fmt, in, std::make_index_sequence<N>{});
}
template <std::size_t... N>
constexpr auto make_read_table(std::index_sequence<N...>) {
  using Fn =
      void (*)(recordio::Units&, int, const recordio::Format&, std::span<const recordio::In>);
  return std::array<Fn, sizeof...(N)>{&read_formatted_fixed<N>...};
}
inline void read_formatted_any(recordio::Units& u, int unit, const recordio::Format& fmt,
                               std::span<const recordio::In> in) {
  static constexpr auto table =
      make_read_table(std::make_index_sequence<recordio::Format::kMaxElems + 1>{});
  table.at(in.size())(u, unit, fmt, in);
}

}  // namespace check
