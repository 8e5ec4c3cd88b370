// slabtrack: runs the boundary-layer model once for every fix of the storm track in
// model_input.txt. Reports the derived parameters on the console and in out.dat, then writes the
// diagnostics of all fixes into one vortex.dat and one harmonic wind file per fix,
// "Cyclar_<day>_<hour>.in".
//
// The model runs of the fixes are independent, so they run on worker threads, each into its own
// buffer; the main thread writes each fix's console lines and files in track order as soon as
// that fix and all earlier ones are done. The output is the same, byte for byte, as running the
// fixes one after another.
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "legacy/constants.hpp"
#include "legacy/model_records.hpp"
#include "legacy/track.hpp"
#include "model/model.hpp"
#include "platform/cpus.hpp"
#include "recordio/recordio.hpp"

namespace {

using legacy::nfix;
using legacy::Sink;
using recordio::console_out;
using recordio::Units;

constexpr int track_unit = 1;  // the track file, then out.dat

// The 42 track records and the values derived from them, per fix.
struct TrackInput {
  legacy::Track t;
  std::array<float, nfix> cc{}, dp{}, denom{}, een{};
};

void read_track(Units& u, TrackInput& in) {
  legacy::read_track(u, legacy::track_file, in.t, legacy::TrackFields::all);
  u.close(track_unit);
  for (int i = 0; i < nfix; ++i) {
    in.cc[i] = legacy::track_translation_ms;
    in.dp[i] = 1013.0f - in.t.prs[i];
    in.denom[i] = 5.42f - in.t.hb[i];
    in.een[i] = in.t.hb[i] / in.denom[i];
  }
}

// The storm of fix i.
model::StormInput fix_storm(const TrackInput& in, int i) {
  model::StormInput s;
  s.rmax_m = 1000.0f * in.t.rm[i];
  s.pressure_drop_mbar = in.dp[i];
  s.translation_ms = in.cc[i];
  s.latitude_deg = in.t.lat0[i];
  s.drag = legacy::track_drag;
  s.depth_m = legacy::track_depth_m;
  s.profile_exponent = in.een[i];
  return s;
}

model::MaxWind fix_max_wind(const model::StormInput& s) {
  return model::max_wind(s.pressure_drop_mbar, s.rmax_m / 1000.0f, model::coriolis(s.latitude_deg),
                         legacy::track_numerics.density);
}

// Refuses, before any output, a track whose fixes the model cannot run or whose files could not
// be named: a day, hour or minute that is not digits (as the mapping programs refuse it), a
// radius of maximum winds that is not positive, a profile value of 5.42 (infinite exponent), or
// a pressure drop for which the maximum wind has no finite value at the fix's latitude.
void refuse_track(const TrackInput& in) {
  for (int i = 0; i < nfix; ++i) {
    float date = 0;
    std::int32_t hour = 0;
    legacy::fix_date_hour(in.t, i, legacy::track_file, date, hour);
    const std::string where = recordio::place(legacy::track_file, i + 1);
    if (!(in.t.rm[i] > 0.0f))
      throw recordio::Failure(where + "radius of maximum winds rm is not positive (" +
                              recordio::free_form(in.t.rm[i]) +
                              " km): the model has no finite result");
    if (in.denom[i] == 0.0f)
      throw recordio::Failure(where + "profile value hb " + recordio::free_form(in.t.hb[i]) +
                              " gives an infinite profile exponent hb / (5.42 - hb)");
    const model::StormInput s = fix_storm(in, i);
    if (!std::isfinite(fix_max_wind(s).vmax))
      throw recordio::Failure(
          where + "pressure prs " + recordio::free_form(in.t.prs[i]) + " mbar (drop " +
          recordio::free_form(in.dp[i]) + " mbar) gives no finite maximum wind at latitude " +
          recordio::free_form(s.latitude_deg) + ": the model has no finite result");
  }
}

// One fix's model run, its records collected in memory.
struct FixOutput {
  model::StormField field;
  recordio::Text<19> file_name;  // its harmonic wind file
  legacy::BufferSink sink;
  std::size_t pre_chars = 0;  // console output before the files are opened
  int pre_records = 0;
};

void say(Sink& sink, std::initializer_list<recordio::Out> items) {
  std::string s;
  recordio::render_free(s, std::span<const recordio::Out>(items.begin(), items.size()));
  sink.put(Sink::console, s, 1);
}

FixOutput run_fix(const TrackInput& in, int i) {
  FixOutput out;
  out.file_name = legacy::fix_files(in.t.dday[i], in.t.ttime[i]).in_file;
  const model::StormInput s = fix_storm(in, i);
  legacy::BufferSink& sink = out.sink;
  say(sink, {"CALL BLMODEL ", in.t.dday[i], in.t.ttime[i]});
  const float rkm = s.rmax_m / 1000.0f;
  const model::MaxWind w = fix_max_wind(s);
  legacy::echo_max_wind(sink, legacy::MaxWindEcho::track, s.pressure_drop_mbar, rkm, w);
  say(sink, {s.rmax_m, s.pressure_drop_mbar, s.translation_ms, s.latitude_deg, s.drag.e, s.drag.f,
             s.depth_m, s.profile_exponent});
  say(sink, {" vmax = ", w.vmax});
  out.pre_chars = sink.buf(Sink::console).text.size();
  out.pre_records = sink.buf(Sink::console).records;
  legacy::write_harmonic_header(sink, s, w.vmax);
  legacy::RunRecords records(sink, legacy::Trace::none);
  out.field = model::run(s, legacy::track_numerics, &records);
  legacy::write_opened_line(sink, out.file_name);
  legacy::write_harmonic_winds(sink, out.field.winds);
  return out;
}

// Runs the fixes on worker threads, at most `window` fixes ahead of the one the main thread is
// waiting for, and hands the results over in track order. The destructor stops and joins every
// worker (a worker finishes the fix it is on).
class Fixes {
 public:
  Fixes(const TrackInput& in, unsigned workers) : in_(in) {
    window_ = 2 * static_cast<int>(workers);
    try {
      for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
    } catch (...) {
      shut();
      throw;
    }
  }
  ~Fixes() { shut(); }
  Fixes(const Fixes&) = delete;
  Fixes& operator=(const Fixes&) = delete;

  // The output of fix i; fixes are taken in order 0, 1, 2, ...
  FixOutput take(int i) {
    std::unique_lock lock(m_);
    done_cv_.wait(lock, [&] { return slots_[i].has_value(); });
    taken_ = i + 1;
    work_cv_.notify_all();
    if (errors_[i]) std::rethrow_exception(errors_[i]);
    FixOutput out = std::move(*slots_[i]);
    slots_[i].reset();
    return out;
  }

 private:
  void work() {
    for (;;) {
      int i;
      {
        std::unique_lock lock(m_);
        work_cv_.wait(lock, [&] { return stop_ || next_ >= nfix || next_ < taken_ + window_; });
        if (stop_ || next_ >= nfix) return;
        i = next_++;
      }
      std::optional<FixOutput> out;
      std::exception_ptr err;
      try {
        out = run_fix(in_, i);
      } catch (...) {
        err = std::current_exception();
        out.emplace();
      }
      std::lock_guard lock(m_);
      slots_[i] = std::move(out);
      errors_[i] = err;
      done_cv_.notify_all();
    }
  }

  void shut() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

  const TrackInput& in_;
  std::mutex m_;
  std::condition_variable work_cv_, done_cv_;
  std::array<std::optional<FixOutput>, nfix> slots_;
  std::array<std::exception_ptr, nfix> errors_;
  int next_ = 0, taken_ = 0, window_ = 2;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Writes one fix's buffered output: the console lines up to the maximum wind, then (after
// connecting vortex.dat, which stays connected, and creating the harmonic wind file) the
// diagnostics, the closing console line and the harmonic wind file.
void write_fix(Units& u, const FixOutput& out) {
  const auto& con = out.sink.buf(Sink::console);
  const auto& vortex = out.sink.buf(Sink::vortex);
  const auto& harm = out.sink.buf(Sink::harmonic);
  const std::string_view text = con.text;
  u.put(console_out, text.substr(0, out.pre_chars), out.pre_records);
  u.open(Sink::vortex, legacy::vortex_file, recordio::Status::unknown);
  u.open(Sink::harmonic, out.file_name.trimmed(), recordio::Status::unknown);
  u.put(Sink::vortex, vortex.text, vortex.records);
  u.put(console_out, text.substr(out.pre_chars), con.records - out.pre_records);
  u.put(Sink::harmonic, harm.text, harm.records);
  u.close(Sink::harmonic);
}

// The summaries of the track on the console and in out.dat.
void write_summaries(Units& u, const TrackInput& in) {
  using recordio::write_free;
  const model::Drag d = legacy::track_drag;
  const float xh = legacy::track_depth_m;
  for (int i = 0; i < nfix - 1; ++i) write_free(u, console_out, {" The speed is; ", in.cc[i]});
  for (int i = 0; i < nfix; ++i)
    write_free(u, console_out, {" The drop in pressure is; ", in.dp[i]});
  for (int i = 0; i < nfix; ++i)
    write_free(u, console_out, {" The profile parameter is; ", in.een[i]});
  for (int i = 0; i < nfix; ++i)
    write_free(u, console_out, {" The hard coded values are; ", d.e, d.f, xh});
  u.open(track_unit, legacy::run_summary_file, recordio::Status::unknown);
  write_free(u, track_unit, {"rm(i),dp(i),cc(i),ee(i),ff(i),bl(i),een(i)"});
  for (int i = 0; i < nfix - 1; ++i)
    write_free(u, track_unit, {in.t.rm[i], in.dp[i], in.cc[i], d.e, d.f, xh, in.een[i]});
  u.close(track_unit);
}

void slabtrack(Units& u) {
  u.lock_directory(legacy::run_directory);
  TrackInput in;
  read_track(u, in);
  refuse_track(in);

  // The model runs start now; the summaries are written meanwhile.
  const unsigned workers = std::clamp(platform::usable_cpus(), 1u, static_cast<unsigned>(nfix));
  Fixes fixes(in, workers);
  write_summaries(u, in);

  std::string nonfinite;  // the first fix whose run became non-finite
  std::string more;       // the records of later fixes that did as well
  for (int i = 0; i < nfix; ++i) {
    const FixOutput out = fixes.take(i);
    write_fix(u, out);
    if (out.field.outcome.finite) continue;
    if (!nonfinite.empty()) {
      more += (more.empty() ? "" : ", ") + std::to_string(i + 1);
      continue;
    }
    nonfinite = std::string(legacy::track_file) + ", record " + std::to_string(i + 1) + ": fix " +
                std::string(in.t.dday[i].view()) + " " + std::string(in.t.ttime[i].view()) + ": " +
                legacy::nonfinite_message(out.field);
  }
  if (!nonfinite.empty()) {
    if (!more.empty())
      nonfinite += more.find(',') == std::string::npos ? "; record " + more + " as well"
                                                       : "; records " + more + " as well";
    throw recordio::Failure(nonfinite);
  }
}

}  // namespace

int main() { return recordio::run_program("slabtrack", slabtrack); }
