// The records the model programs write about a run: the diagnostics of vortex.dat, the console
// lines (maximum wind echoes, per-iteration traces, the closing line) and the harmonic wind file.
// Rendered from the model core's observer calls and its result; the core itself writes nothing.
//
// Records go to a `Sink` by unit number: a program that runs one storm at a time streams them
// into its record-layer units (`UnitSink`); a worker thread collects a run in memory
// (`BufferSink`) for the main thread to write out later in track order.
#pragma once

#include <string>
#include <string_view>

#include "model/model.hpp"
#include "recordio/recordio.hpp"

namespace legacy {

// ---------------------------------------------------------------------------------------------
// Sinks

class Sink {
 public:
  static constexpr int console = recordio::console_out;
  static constexpr int vortex = 2;     // vortex.dat
  static constexpr int harmonic = 11;  // the harmonic wind file
  virtual ~Sink() = default;
  // `text` holds `records` complete records, each ending in '\n'.
  virtual void put(int unit, std::string_view text, int records) = 0;
};

// Streams into the record layer's units, which the program has connected.
class UnitSink final : public Sink {
 public:
  explicit UnitSink(recordio::Units& u) : u_(u) {}
  void put(int unit, std::string_view text, int records) override { u_.put(unit, text, records); }

 private:
  recordio::Units& u_;
};

// Collects records in memory, one buffer per unit.
class BufferSink final : public Sink {
 public:
  struct Buffer {
    std::string text;
    int records = 0;
  };
  void put(int unit, std::string_view text, int records) override {
    Buffer& b = buf(unit);
    b.text.append(text);
    b.records += records;
  }
  Buffer& buf(int unit) { return unit == console ? out_ : unit == vortex ? vortex_ : harm_; }
  const Buffer& buf(int unit) const {
    return unit == console ? out_ : unit == vortex ? vortex_ : harm_;
  }

 private:
  Buffer out_, vortex_, harm_;
};

// ---------------------------------------------------------------------------------------------
// Console lines about the maximum wind

enum class MaxWindEcho {
  none,    // slabrun builds 1, 2, 4, 5
  result,  // slabrun build 3: one line holding vmax
  track,   // slabtrack: "delp ", "rmax ", "b " and " vmax = " lines
};

// The lines of `echo` for the maximum wind `w` computed from the pressure drop (mbar) and rmax
// (km).
void echo_max_wind(Sink& sink, MaxWindEcho echo, float pressure_drop_mbar, float rmax_km,
                   const model::MaxWind& w);

// ---------------------------------------------------------------------------------------------
// Diagnostics and traces while the model runs

// Per-iteration console trace.
enum class Trace {
  none,       // slabtrack, slabrun builds 3 to 5
  matsuno,    // build 1: line "way before matsuno---" every iteration at the outer point and
              // line "after matsuno---" after every point of every corrector iteration
  corrector,  // build 2: the ten fields and " and it is " after every point of every corrector
};

// Diagnostics interval of vortex.dat, iterations: blocks at 1, 1000, 2000, ... and the last.
inline constexpr int vortex_interval = 1000;

// Renders, as the run goes, the vortex.dat blocks (a step header at iterations 1, 1000, 2000, ...
// and 90 rows `(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))` at those iterations and the last: radius
// (m), initial and current tangential wind, radial wind, divergence, absolute vorticity, then
// amplitudes and phases (degrees) of the wavenumber-1 and -2 winds, or at the last iteration of
// the wavenumber-1 and -2 divergence and vorticity) and the console trace lines of `trace`.
class RunRecords final : public model::Observer {
 public:
  RunRecords(Sink& sink, Trace trace) : sink_(sink), trace_(trace) {}
  void started(const model::StormField& initial) override;
  void swept(int iteration, int last, const model::Winds& state,
             const model::Winds& tendency) override;
  void corrected(int iteration, const model::Winds& state, const model::Winds& tendency) override;

 private:
  // The phases shown in vortex.dat; each keeps its last computed value, 0 before the first.
  struct Phases {
    float wharg = 0, zarg = 0, wh2arg = 0, z2arg = 0, uarg = 0, varg = 0, u2arg = 0, v2arg = 0;
  };
  void rows(const model::Winds& x, bool last);

  Sink& sink_;
  Trace trace_;
  model::Field r_{}, drr_{}, v1_{};  // radius (m), twice the local spacing (m), initial wind
  float f0_ = 0;
  int n_ = model::grid_points;
  Phases ph_;
  std::string line_, rows_;
};

// ---------------------------------------------------------------------------------------------
// The harmonic wind file

// Record 1: rmax (km), translation (m/s), latitude, pressure drop (mbar), vmax (m/s).
void write_harmonic_header(Sink& sink, const model::StormInput& storm, float vmax);
// Records 2 to 272: 91 records `j uu vv`, 90 records `j uc us vc vs` and 90 records
// `j uc2 us2 vc2 vs2`, j = 2..91.
void write_harmonic_winds(Sink& sink, const model::Winds& w);
// The console line " file <name> opened " (A12: the first 12 characters of the name).
void write_opened_line(Sink& sink, const recordio::Text<19>& name);

// ---------------------------------------------------------------------------------------------
// Refusals and failures (texts for recordio::Failure; run_program puts "<program>: " before)

// Where the refused values came from, each put before the reason in the diagnostic (e.g.
// "console, record 1: "); vmax is blamed on the pressure drop it was computed from.
struct InputPlaces {
  std::string rmax, depth, pressure_drop;
};

// Throws recordio::Failure naming the value when the model has no finite result for the inputs:
// rmax (m) <= 0 or not finite, depth (m) <= 0 or not finite, vmax (m/s) not finite. Called
// before any output file is created.
void refuse_inputs(float rmax_m, float depth_m, float vmax, const InputPlaces& from = {});

// The diagnostic of a run that became non-finite, naming the iteration, the radius index and the
// radius, and the southern hemisphere when the storm lies there.
std::string nonfinite_message(const model::StormField& field);

}  // namespace legacy
