// Edit rules of single fields: what the record statements use to write and read one value.
// Internal to the record layer; exposed for its tests and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "recordio/recordio.hpp"

namespace recordio::detail {

// Appends the records of `fmt` with `items` to `out` and returns how many records it ended
// (the number of '\n' appended). Items fewer than the data descriptors end the statement at the
// next data descriptor; more items, or an item whose kind does not fit its descriptor, throw
// std::logic_error before anything is appended.
int render(std::string& out, const Format& fmt, std::span<const Out> items);

// Iw: right-justified decimal; w asterisks if it does not fit.
void put_i(std::string& out, int w, std::int32_t v);
// Fw.d: rounded half away from zero on the exact stored value; "0." before the point when there
// is room; a negative value keeps its minus sign even if it rounds to zero ("-0.0"); NaN, Inf,
// -Inf right-justified; w asterisks if it does not fit.
void put_f(std::string& out, int w, int d, float x);
// Ew.d: "0.ddd E+xx" form, the zero dropped when the field has no room for it; d significant
// digits rounded half away from zero on the exact stored value.
void put_e(std::string& out, int w, int d, float x);
// Aw: right-justified and blank-padded when w >= length, else the first w characters.
void put_a(std::string& out, int w, std::string_view s);
// A free-format real: the shortest text that reads back to the same float.
void put_free_real(std::string& out, float x);

enum class Parse { Ok, Malformed, Range };

// An optionally signed decimal integer (no blanks, not empty).
Parse parse_int(std::string_view s, std::int32_t& v);
// An optionally signed decimal number with an optional point and an optional exponent
// (E, e, D or d, then an optionally signed integer); no blanks, not empty. Without a point, the
// last `implied` digits are the fraction. A value below the smallest float reads as zero; one
// above the largest is Range.
Parse parse_real(std::string_view s, int implied, float& v);

// "I5", "F7.1", "E10.3", "A12".
std::string descriptor_name(const Elem& e);

// I, F, E and A take an item; the other elements do not.
constexpr bool is_data(Op op) { return op == Op::I || op == Op::F || op == Op::E || op == Op::A; }

// Throws std::logic_error when a statement brings more items than its format has data
// descriptors (a format is never started over).
void check_item_count(const Format& fmt, std::size_t items);

}  // namespace recordio::detail
