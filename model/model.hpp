// Boundary-layer model core: parameter blocks, stretched radial grid, gradient-balance maximum
// wind, dense linear solver, radial wind profile, initial state and the slab boundary-layer
// solver `blayer` with its output files.
//
// A model run is a value. Everything it reads or writes lives in a `Run` (the parameter blocks
// and the profile fit), in the caller's two wind arrays and in the solver's own working storage,
// which `blayer` keeps on its stack. There is no global or static state, so independent runs may
// execute on different threads at the same time.
//
// Output goes through a `Sink` instead of the record layer's units directly: a program that runs
// one fix at a time streams straight into its units (`UnitSink`), a worker thread collects a run
// in memory (`BufferSink`) and the main thread writes the buffers out later in fix order.
//
// Arithmetic: every stored real is single precision. Where a formula mixes a single-precision
// operand with a double-precision one (the drag factors and drag accumulators of `blayer`), the
// operation is carried out in double precision; an operation on two single-precision operands is
// carried out in single precision; formulas are evaluated left to right in the order written.
// Nothing in this library depends on the compiler's choice of vector width: results are
// bit-identical whether the sweeps are vectorised or not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recordio/recordio.hpp"

namespace model {

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr int jj = 91;            // points of the radial grid, j = 1 (centre) .. 91
inline constexpr float deg = 57.3f;      // degrees per radian of the model core
inline constexpr float omega2 = 1.4584e-4f;  // twice the earth's rotation rate, 1/s
inline constexpr float sqexp1 = 0.6053f;     // factor of vgbal
inline constexpr float fc = 1.0f;            // factor of the initial state
inline constexpr float xk = 50000.0f;        // horizontal diffusivity, m^2/s
inline constexpr float pi = 3.14159f;        // used for phases in degrees
inline constexpr int itt = 1000;             // diagnostics interval of blayer, iterations

// A radial array indexed like the system's arrays: element j (1..91) at index j; index 0 unused.
using Field = std::array<float, jj + 1>;

// ---------------------------------------------------------------------------------------------
// Parameter blocks (filled by the model programs, read by the core)

struct BlockA {
  float dr = 0;    // step of the stretched radial grid, in units of rmax (K / rmax)
  float rmax = 0;  // radius of maximum winds, m
  float f0 = 0;    // Coriolis parameter of the storm latitude, 1/s
  float c = 0;     // storm translation speed, m/s (toward theta = 90 deg)
  float vmax = 0;  // maximum wind from vgbal, m/s
  float alat = 0;  // storm latitude, degrees north
  float c2 = 0;    // environmental geostrophic wind along the motion, m/s (always 0)
};

struct Drag {
  float e = 0;  // drag coefficient at zero speed (dimensionless)
  float f = 0;  // increase of the drag coefficient per m/s of speed, s/m: Cd = e + f*|V|
};

struct Bac {
  float xh = 0;    // boundary-layer depth, m
  float en = 0;    // exponent of the outer power law of the radial wind profile
  float delp = 0;  // central pressure drop, mbar
};

struct Files {
  // Name of the harmonic wind file: 12 characters typed in slabrun, 19 built per fix in
  // slabtrack (a 12-character name is held here blank-padded, which names the same file and shows
  // the same 12 characters in the closing console message).
  recordio::Text<19> outfil;
};

struct Ba {
  std::int32_t ifst = 1;  // 1: the next profil call fits the profile patch; 0 afterwards
};

// The persistent fit of the radial wind profile: patch polynomial a(1..4) = a[0..3],
// sg1 (value at 1 + eps, amplitude of the outer law), sg2 (value at 1 - eps, amplitude of the
// inner law). Valid once a profil call with ifst = 1 has run.
struct ProfileFit {
  std::array<float, 6> a{};
  float sg1 = 0;
  float sg2 = 0;
};

// One model run's parameters. slabrun fills it once; slabtrack fills a fresh one per fix.
struct Run {
  BlockA a;
  Drag drag;
  Bac bac;
  Files files;
  Ba ba;
  ProfileFit fit;
};

// ---------------------------------------------------------------------------------------------
// Output sink

// Receives rendered records for unit 6 (console), unit 2 ("vortex.dat") and unit 11 (the
// harmonic wind file). `text` holds `records` complete records, each ending in '\n'.
class Sink {
 public:
  static constexpr int console = 6;
  static constexpr int vortex = 2;
  static constexpr int harmonic = 11;
  virtual ~Sink() = default;
  virtual void put(int unit, std::string_view text, int records) = 0;
  virtual void close(int unit) = 0;  // blayer closes unit 11 after its last record
};

// Streams into the record layer's units, which the program has connected (2 and 11 opened).
class UnitSink final : public Sink {
 public:
  explicit UnitSink(recordio::Units& u) : u_(u) {}
  void put(int unit, std::string_view text, int records) override { u_.put(unit, text, records); }
  void close(int unit) override { u_.close(unit); }

 private:
  recordio::Units& u_;
};

// Collects a run's output in memory, one buffer per unit, for writing out later with
// `Units::put` (console, vortex) and into the harmonic wind file.
class BufferSink final : public Sink {
 public:
  struct Buffer {
    std::string text;
    int records = 0;
    bool closed = false;  // close(unit) was called
  };
  void put(int unit, std::string_view text, int records) override {
    Buffer& b = buf(unit);
    b.text.append(text);
    b.records += records;
  }
  void close(int unit) override { buf(unit).closed = true; }
  Buffer& buf(int unit) { return unit == console ? out_ : unit == vortex ? vortex_ : harm_; }
  const Buffer& buf(int unit) const {
    return unit == console ? out_ : unit == vortex ? vortex_ : harm_;
  }

 private:
  Buffer out_, vortex_, harm_;
};

// ---------------------------------------------------------------------------------------------
// Storm parameters and grid

// Coriolis parameter 1.4584e-4 * sin(alat / 57.3), 1/s; alat in degrees north (negative south).
float coriolis(float alat);

// Nondimensional radius (units of rmax) of grid point j (1..91) for grid step dr (units of rmax):
// x = (j - 1) dr; r = x below x = 2, r = 1 + x^2/4 from x = 2 on.
float grid_radius(int j, float dr);

// What vgbal writes to the console before it returns.
enum class VgbalEcho {
  none,    // slabrun builds 1, 2, 4, 5
  result,  // slabrun build 3: one line holding the result
  track,   // slabtrack: "delp ", "rmax ", "b " and " vmax = " lines
};

// Gradient-balance maximum wind, m/s: 0.6053 * (sqrt(b^2 + 100 delp / rho) - b), b = f r / 2.
// delp: central pressure drop, mbar; rmax: radius of maximum winds, KILOMETRES; f: Coriolis
// parameter, 1/s; rho: air density, kg/m^3 (1.14 or 1.23). Validates nothing: a pressure drop so
// negative that the root has no real value gives NaN. Console lines go to `sink` when echo is
// not none (sink may be null for none).
float vgbal(float delp, float rmax, float f, float rho, VgbalEcho echo = VgbalEcho::none,
            Sink* sink = nullptr);

// ---------------------------------------------------------------------------------------------
// Dense linear solver (order 1..6, matrices by columns: element (i, j) at [i - 1 + (j - 1) n])

// Gauss-Jordan inversion in place with full pivoting. a: n*n matrix, replaced by its inverse.
// d: determinant, or 0 when a step finds only zero pivots (then `a` is left partly reduced, in
// its state after that step's interchanges, and minv returns at once). l, m: pivot rows and
// columns (1-based) of each step; at least n entries. Ties in the pivot search keep the element
// met first scanning column by column (the diagonal wins ties it is part of).
void minv(float* a, int n, float& d, int* l, int* m);

// Solves amat x = b: copies amat into temp, inverts temp with minv, a = temp * b accumulated
// from column 1 upward. A singular matrix is not reported: `a` then holds the product with the
// partly reduced matrix. amat and b are not changed; n is 1..6.
void solve(int n, const float* amat, float* temp, const float* b, float* a);

// ---------------------------------------------------------------------------------------------
// Radial wind profile

inline constexpr float eps = 0.15f;  // half-width of the polynomial patch around r = 1
inline constexpr float eni = 1.0f;   // exponent of the inner power law

// Nondimensional azimuthal wind vc (units of vmax) and its slope dvcdr at radius r (> 0, units
// of rmax). Outer power law for r > 1.15 with exponent en, inner law for r < 0.85 (linear), a
// cubic patch in between (both edges included). If ifst is 1 the patch is first fitted for this
// en (one 6x6 solve) into `fit` and ifst becomes 0; later calls only evaluate. r = 0 divides by
// zero in the inner slope (callers never pass it).
void profil(float& vc, float& dvcdr, float r, float en, std::int32_t& ifst, ProfileFit& fit);

// ---------------------------------------------------------------------------------------------
// Initial state

// Fills uu (mean radial wind, m/s, negative inflow) and vv (mean tangential wind, m/s) at
// j = 2..91 from the scaled profile: vv is the gradient wind whose cyclostrophic part is the
// profile wind, uu balances drag on it against the inflow of absolute vorticity;
// uu(1) = vv(1) = 0. Reads run.a (dr, rmax, f0, vmax), run.drag, run.bac (xh, en) and fits the
// profile through run.ba.ifst / run.fit. xh = 0 or an absolute vorticity of 0 give non-finite
// values, which are passed on.
void initial_state(Run& run, Field& uu, Field& vv);

// ---------------------------------------------------------------------------------------------
// Boundary-layer solver

// Per-iteration console trace of the solver.
enum class Trace {
  none,       // slabtrack, slabrun builds 3 to 5
  matsuno,    // build 1: line "way before matsuno---" every iteration at the outer point and
              // line "after matsuno---" after every point of every corrector iteration
  corrector,  // build 2: the ten fields and " and it is " after every point of every corrector
};

struct Solver {
  int itm = 3000;   // iterations (the run performs itm + 1)
  float dt = 10.0f;  // time step, s
  Trace trace = Trace::none;
};

// Where the integration first produced a non-finite field value (it = 0: the initial state or
// the first guess of the wavenumber-1 wind was already non-finite).
struct Outcome {
  bool finite = true;
  int it = 0;  // first iteration whose update left a non-finite value
  int j = 0;   // smallest radius index (1-based, 2..91) holding one after that iteration
};

// Runs the model: first guess of the wavenumber-1 wind (one 4x4 solve per radius), then
// itm + 1 Matsuno iterations of the mean, wavenumber-1 and wavenumber-2 fields, diagnostics to
// unit 2 ("vortex.dat") at iterations 1, 1000, 2000, ... and itm + 1, console trace lines per
// `solver.trace`, and finally the console line " file <outfil> opened " and records 2 to 272 of
// the harmonic wind file on unit 11, which it then closes. Record 1 (write_first_record) must
// already be written. uu, vv: the initial mean wind from initial_state (m/s); on return the
// final mean wind. jj_ must be 91. Reads run.a (dr, rmax, f0, c, c2), run.drag and
// run.files.outfil; xh in metres. A non-finite value does not stop the run: all iterations and
// records are produced, and the returned Outcome names where it first appeared.
Outcome blayer(const Run& run, Field& uu, Field& vv, int jj_, float xh, const Solver& solver,
               Sink& sink);

// Record 1 of the harmonic wind file on unit 11: rkm (km), c (m/s), alat (deg), delp (mbar),
// vmax (m/s), one free-format record.
void write_first_record(Sink& sink, float rkm, float c, float alat, float delp, float vmax);

// ---------------------------------------------------------------------------------------------
// Refusals and failures (texts for recordio::Failure, "<program>: " is added by run_program)

// Where the refused values came from, each put before the reason in the diagnostic (e.g.
// "console, record 1: "); vmax is blamed on the pressure drop it was computed from.
struct InputPlaces {
  std::string rmax, xh, delp;
};

// Throws recordio::Failure naming the value when the model has no finite result for the inputs:
// rmax (m) <= 0 or not finite, xh (m) <= 0 or not finite, vmax (m/s) not finite. Called before
// any output file is created.
void refuse_inputs(float rmax, float xh, float vmax, const InputPlaces& from = {});

// The diagnostic of a run that became non-finite, naming the iteration, radius index and radius.
std::string nonfinite_message(const Outcome& o, const Run& run);

}  // namespace model
