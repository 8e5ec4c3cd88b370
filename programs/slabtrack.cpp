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

#include "legacy/track.hpp"
#include "model/model.hpp"
#include "recordio/recordio.hpp"

namespace {

using legacy::nfix;
using recordio::Units;

constexpr std::string_view kTrackFile = "model_input.txt";
constexpr float kSpeed = 5.0f;        // translation speed of every fix, m/s
constexpr float kE = 0.0011f;         // drag coefficient at zero speed
constexpr float kF = 0.00004f;        // its increase per m/s of speed, s/m
constexpr float kXh = 1000.0f;        // boundary-layer depth, m
constexpr float kRho = 1.14f;         // air density of the maximum wind, kg/m^3
constexpr float kGridStep = 2000.0f;  // spacing of the inner, uniform part of the radial grid, m
constexpr model::Solver kSolver{3000, 10.0f, model::Trace::none};

// The 42 track records and the values derived from them, per fix.
struct TrackInput {
  legacy::Track t;  // category, year, day, hour, minute, latitude, longitude
  std::array<float, nfix> prs{}, rm{}, hb{};
  std::array<float, nfix> cc{}, dp{}, denom{}, een{};
};

void read_track(Units& u, TrackInput& in) {
  static constexpr recordio::Format record{
      "(I1,2X,I4,2X,A4,2X,A2,1X,A2,2X,F5.2,2X,F6.2,2X,F6.2,3X,F5.2,2X,F4.2,2X,A1)"};
  legacy::Track& t = in.t;
  recordio::Text<1> fl;  // flag: read, not used
  u.open(1, kTrackFile, recordio::Status::old);
  for (int i = 0; i < nfix; ++i)
    recordio::read_formatted(u, 1, record,
                             {t.cat, t.year[i], t.dday[i], t.ttime[i], t.mn[i], t.lat0[i], t.lon0[i],
                              in.prs[i], in.rm[i], in.hb[i], fl});
  u.close(1);
  for (int i = 0; i < nfix; ++i) {
    in.cc[i] = kSpeed;
    in.dp[i] = 1013.0f - in.prs[i];
    in.denom[i] = 5.42f - in.hb[i];
    in.een[i] = in.hb[i] / in.denom[i];
  }
}

// The parameter blocks of fix i, as far as the track sets them; the rest is derived per run.
model::Run fix_run(const TrackInput& in, int i) {
  model::Run run;
  run.a.alat = in.t.lat0[i];
  run.a.c = in.cc[i];
  run.a.rmax = 1000.0f * in.rm[i];
  run.drag = {kE, kF};
  run.bac = {kXh, in.een[i], in.dp[i]};
  run.files.outfil = legacy::fix_files(in.t.dday[i], in.t.ttime[i]).in_file;
  return run;
}

// Refuses, before any output, a track whose fixes the model cannot run: a radius of maximum
// winds that is not positive, a profile value of 5.42 (infinite exponent), or a pressure drop
// for which the maximum wind has no finite value at the fix's latitude.
void refuse_track(const TrackInput& in) {
  for (int i = 0; i < nfix; ++i) {
    const std::string where = std::string(kTrackFile) + ", record " + std::to_string(i + 1) + ": ";
    if (!(in.rm[i] > 0.0f))
      throw recordio::Failure(where + "radius of maximum winds rm is not positive (" +
                              recordio::free_form(in.rm[i]) + " km): the model has no finite result");
    if (in.denom[i] == 0.0f)
      throw recordio::Failure(where + "profile value hb " + recordio::free_form(in.hb[i]) +
                              " gives an infinite profile exponent hb / (5.42 - hb)");
    const model::Run run = fix_run(in, i);
    const float vmax = model::vgbal(run.bac.delp, run.a.rmax / 1000.0f, model::coriolis(run.a.alat), kRho);
    if (!std::isfinite(vmax))
      throw recordio::Failure(where + "pressure prs " + recordio::free_form(in.prs[i]) + " mbar (drop " +
                              recordio::free_form(in.dp[i]) +
                              " mbar) gives no finite maximum wind at latitude " +
                              recordio::free_form(run.a.alat) + ": the model has no finite result");
  }
}

// One fix's model run, collected in memory.
struct FixOutput {
  model::Run run;
  model::BufferSink sink;
  std::size_t pre_chars = 0;  // console output before the files are opened
  int pre_records = 0;
  model::Outcome outcome;
};

void say(model::Sink& sink, std::initializer_list<recordio::Out> items) {
  std::string s;
  recordio::render_free(s, std::span<const recordio::Out>(items.begin(), items.size()));
  sink.put(model::Sink::console, s, 1);
}

FixOutput run_fix(const TrackInput& in, int i) {
  FixOutput out;
  out.run = fix_run(in, i);
  model::Run& run = out.run;
  model::BlockA& a = run.a;
  model::BufferSink& sink = out.sink;
  say(sink, {"CALL BLMODEL ", in.t.dday[i], in.t.ttime[i]});
  a.c2 = 0.0f;
  const float f = model::coriolis(a.alat);
  const float rkm = a.rmax / 1000.0f;
  a.vmax = model::vgbal(run.bac.delp, rkm, f, kRho, model::VgbalEcho::track, &sink);
  say(sink, {a.rmax, run.bac.delp, a.c, a.alat, run.drag.e, run.drag.f, run.bac.xh, run.bac.en});
  say(sink, {" vmax = ", a.vmax});
  out.pre_chars = sink.buf(model::Sink::console).text.size();
  out.pre_records = sink.buf(model::Sink::console).records;
  model::write_first_record(sink, rkm, a.c, a.alat, run.bac.delp, a.vmax);
  a.dr = kGridStep / a.rmax;
  run.ba.ifst = 1;  // fit the profile for this fix's exponent
  a.f0 = f;
  model::Field uu{}, vv{};
  model::initial_state(run, uu, vv);
  out.outcome = model::blayer(run, uu, vv, model::jj, run.bac.xh, kSolver, sink);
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
  const auto& con = out.sink.buf(model::Sink::console);
  const auto& vortex = out.sink.buf(model::Sink::vortex);
  const auto& harm = out.sink.buf(model::Sink::harmonic);
  const std::string_view text = con.text;
  u.put(6, text.substr(0, out.pre_chars), out.pre_records);
  u.open(2, "vortex.dat", recordio::Status::unknown);
  u.open(11, out.run.files.outfil.trimmed(), recordio::Status::unknown);
  u.put(2, vortex.text, vortex.records);
  u.put(6, text.substr(out.pre_chars), con.records - out.pre_records);
  u.put(11, harm.text, harm.records);
  if (harm.closed) u.close(11);
}

void slabtrack(Units& u) {
  TrackInput in;
  read_track(u, in);
  refuse_track(in);

  // The model runs start now; the summaries below are written meanwhile.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(nfix));
  Fixes fixes(in, workers);

  using recordio::write_free;
  for (int i = 0; i < nfix - 1; ++i) write_free(u, 6, {" The speed is; ", in.cc[i]});
  for (int i = 0; i < nfix; ++i) write_free(u, 6, {" The drop in pressure is; ", in.dp[i]});
  for (int i = 0; i < nfix; ++i) write_free(u, 6, {" The profile parameter is; ", in.een[i]});
  for (int i = 0; i < nfix; ++i) write_free(u, 6, {" The hard coded values are; ", kE, kF, kXh});
  u.open(1, "./out.dat", recordio::Status::unknown);
  write_free(u, 1, {"rm(i),dp(i),cc(i),ee(i),ff(i),bl(i),een(i)"});
  for (int i = 0; i < nfix - 1; ++i) write_free(u, 1, {in.rm[i], in.dp[i], in.cc[i], kE, kF, kXh, in.een[i]});
  u.close(1);

  std::string nonfinite;  // the first fix whose run became non-finite
  std::string more;       // the records of later fixes that did as well
  for (int i = 0; i < nfix; ++i) {
    const FixOutput out = fixes.take(i);
    write_fix(u, out);
    if (out.outcome.finite) continue;
    if (!nonfinite.empty()) {
      more += (more.empty() ? "" : ", ") + std::to_string(i + 1);
      continue;
    }
    nonfinite = std::string(kTrackFile) + ", record " + std::to_string(i + 1) + ": fix " +
                std::string(in.t.dday[i].view()) + " " + std::string(in.t.ttime[i].view()) + ": " +
                model::nonfinite_message(out.outcome, out.run);
  }
  if (!nonfinite.empty()) {
    if (!more.empty())
      nonfinite += more.find(',') == std::string::npos ? "; record " + more + " as well"
                                                       : "; records " + more + " as well";
    throw recordio::Failure(nonfinite);
  }
}

}  // namespace

int main() {
  return recordio::run_program("slabtrack", slabtrack);
}
