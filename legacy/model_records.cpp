#include "legacy/model_records.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "model/parts.hpp"

namespace legacy {

namespace {

using model::Winds;
constexpr int jj = model::grid_points;
constexpr float pi = model::pi_legacy;

// Renders one free-format record into `scratch` (reused between calls) and hands it to the sink.
void put_free(Sink& sink, int unit, std::string& scratch,
              std::initializer_list<recordio::Out> items) {
  scratch.clear();
  recordio::render_free(scratch, std::span<const recordio::Out>(items.begin(), items.size()));
  sink.put(unit, scratch, 1);
}

// Amplitude and phase (degrees) of the sine/cosine pair (s, c) of wavenumber `k`; the phase keeps
// its previous value when the amplitude is zero.
inline float amplitude(float s, float c, float& arg, int k) {
  const float mag = std::sqrt(c * c + s * s);
  if (mag != 0.0f) {
    const float t = static_cast<float>(std::atan2(static_cast<double>(s), static_cast<double>(c)));
    arg = k == 1 ? t * 180.0f / pi : t * 180.0f / pi / 2.0f;
  }
  return mag;
}

constexpr recordio::Format kHeader{"(/,/,10H time step,I5,/,/)"};
constexpr recordio::Format kRow{"(I5,E10.3,3F7.1,2E10.3,4(E10.3,F7.1))"};
constexpr recordio::Format kOpened{"(' file ',A12,' opened ')"};

// Console trace line of point j: `lead` (or nothing), fields, tendencies when given, tail.
void trace_line(Sink& sink, std::string& s, const char* lead, const Winds& y, const Winds* t,
                const char* tail, int it, int j) {
  if (t != nullptr) {
    const Winds& f = *t;
    put_free(sink, Sink::console, s,
             {lead,     y.uu[j],  y.vv[j],  y.uc[j],  y.us[j],          y.vs[j],
              y.vc[j],  y.uc2[j], y.us2[j], y.vc2[j], y.vs2[j],         f.uu[j],
              f.vv[j],  f.uc[j],  f.us[j],  f.vc[j],  f.vs[j],          f.uc2[j],
              f.us2[j], f.vc2[j], f.vs2[j], tail,     std::int32_t{it}, std::int32_t{j}});
  } else {
    put_free(sink, Sink::console, s,
             {y.uu[j], y.vv[j], y.uc[j], y.us[j], y.vs[j], y.vc[j], y.uc2[j], y.us2[j], y.vc2[j],
              y.vs2[j], tail, std::int32_t{it}});
  }
}

}  // namespace

void echo_max_wind(Sink& sink, MaxWindEcho echo, float pressure_drop_mbar, float rmax_km,
                   const model::MaxWind& w) {
  std::string s;
  switch (echo) {
    case MaxWindEcho::none: break;
    case MaxWindEcho::result: put_free(sink, Sink::console, s, {w.vmax}); break;
    case MaxWindEcho::track:
      put_free(sink, Sink::console, s, {"delp ", pressure_drop_mbar});
      put_free(sink, Sink::console, s, {"rmax ", rmax_km});
      put_free(sink, Sink::console, s, {"b ", w.b});
      put_free(sink, Sink::console, s, {" vmax = ", w.vmax});
      break;
  }
}

void RunRecords::started(const model::StormField& initial) {
  n_ = initial.grid.points();
  for (int j = 2; j <= n_; ++j) {
    const model::RadialGrid::Metric m = initial.grid.metric(j);
    r_[j] = m.r;
    drr_[j] = 2.0f * m.spacing;
  }
  v1_ = initial.winds.vv;
  f0_ = initial.coriolis;
}

void RunRecords::swept(int it, int last, const Winds& x, const Winds& t) {
  const bool header = it == 1 || it % vortex_interval == 0;
  if (header) {
    line_.clear();
    const recordio::Out item[] = {std::int32_t{it}};
    recordio::render_formatted(line_, kHeader, item);
    sink_.put(Sink::vortex, line_, 5);
  }
  if (trace_ == Trace::matsuno)
    trace_line(sink_, line_, "way before matsuno---", x, &t, " and it&j is ", it, n_);
  if (header || it == last) rows(x, it == last);
}

void RunRecords::corrected(int it, const Winds& x, const Winds& t) {
  if (trace_ == Trace::matsuno)
    for (int j = 2; j <= n_; ++j)
      trace_line(sink_, line_, "after matsuno---", x, &t, " and it&j is ", it, j);
  if (trace_ == Trace::corrector)
    for (int j = 2; j <= n_; ++j) trace_line(sink_, line_, "", x, nullptr, " and it is ", it, j);
}

// The diagnostics rows of one iteration, j = 2..jj.
void RunRecords::rows(const Winds& x, bool last) {
  rows_.clear();
  Phases& ph = ph_;
  const float f0 = f0_;
  const int jj = n_;
  float usrj = 0, ucrj = 0, vsrj = 0, vcrj = 0, us2rj = 0, uc2rj = 0, vs2rj = 0, vc2rj = 0;
  for (int j = 2; j <= jj; ++j) {
    const float U = x.uu[j], V = x.vv[j];
    const float us = x.us[j], uc = x.uc[j], vs = x.vs[j], vc = x.vc[j];
    const float us2 = x.us2[j], uc2 = x.uc2[j], vs2 = x.vs2[j], vc2 = x.vc2[j];
    const float r = r_[j];
    float whj = 0, zz0 = f0;
    if (j < jj) {
      const float drr = drr_[j];
      // The radial derivative at j by centred differences.
      auto ddr = [j, drr](const model::Field& f) { return (f[j + 1] - f[j - 1]) / drr; };
      const float urj = ddr(x.uu);
      const float vrj = ddr(x.vv);
      whj = -U / r - urj;
      zz0 = vrj + V / r + f0;
      usrj = ddr(x.us);
      ucrj = ddr(x.uc);
      vsrj = ddr(x.vs);
      vcrj = ddr(x.vc);
      us2rj = ddr(x.us2);
      uc2rj = ddr(x.uc2);
      vs2rj = ddr(x.vs2);
      vc2rj = ddr(x.vc2);
    }  // the outer point keeps the harmonic derivatives of jj - 1
    const float whsj = vc / r - us / r - usrj;
    const float whcj = -uc / r - ucrj - vs / r;
    const float zsj = uc / r + vs / r + vsrj;
    const float zcj = vc / r + vcrj - us / r;
    const float whmag = amplitude(whsj, whcj, ph.wharg, 1);
    const float zmag = amplitude(zsj, zcj, ph.zarg, 1);
    const float wh2sj = 2.0f * vc2 / r - us2 / r - us2rj;
    const float wh2cj = -uc2 / r - uc2rj - 2.0f * vs2 / r;
    const float zs2j = 2.0f * uc2 / r + vs2 / r + vs2rj;
    const float zc2j = vc2 / r + vc2rj - 2.0f * us2 / r;
    const float wh2mag = amplitude(wh2sj, wh2cj, ph.wh2arg, 2);
    const float z2mag = amplitude(zs2j, zc2j, ph.z2arg, 2);
    const float umag = amplitude(us, uc, ph.uarg, 1);
    const float vmag = amplitude(vs, vc, ph.varg, 1);
    const float u2mag = amplitude(us2, uc2, ph.u2arg, 2);
    const float v2mag = amplitude(vs2, vc2, ph.v2arg, 2);
    const recordio::Out items[] = {std::int32_t{j - 1},
                                   r,
                                   v1_[j],
                                   V,
                                   U,
                                   whj,
                                   zz0,
                                   last ? whmag : umag,
                                   last ? ph.wharg : ph.uarg,
                                   last ? zmag : vmag,
                                   last ? ph.zarg : ph.varg,
                                   last ? wh2mag : u2mag,
                                   last ? ph.wh2arg : ph.u2arg,
                                   last ? z2mag : v2mag,
                                   last ? ph.z2arg : ph.v2arg};
    recordio::render_formatted(rows_, kRow, items);
  }
  sink_.put(Sink::vortex, rows_, n_ - 1);
}

void write_harmonic_header(Sink& sink, const model::StormInput& storm, float vmax) {
  std::string s;
  put_free(sink, Sink::harmonic, s,
           {storm.rmax_m / 1000.0f, storm.translation_ms, storm.latitude_deg,
            storm.pressure_drop_mbar, vmax});
}

void write_harmonic_winds(Sink& sink, const Winds& w) {
  std::string rows;
  for (int j = 1; j <= jj; ++j) {
    const recordio::Out items[] = {std::int32_t{j}, w.uu[j], w.vv[j]};
    recordio::render_free(rows, items);
  }
  for (int j = 2; j <= jj; ++j) {
    const recordio::Out items[] = {std::int32_t{j}, w.uc[j], w.us[j], w.vc[j], w.vs[j]};
    recordio::render_free(rows, items);
  }
  for (int j = 2; j <= jj; ++j) {
    const recordio::Out items[] = {std::int32_t{j}, w.uc2[j], w.us2[j], w.vc2[j], w.vs2[j]};
    recordio::render_free(rows, items);
  }
  sink.put(Sink::harmonic, rows, 3 * jj - 2);
}

void write_opened_line(Sink& sink, const recordio::Text<19>& name) {
  std::string line;
  const recordio::Out item[] = {name};
  recordio::render_formatted(line, kOpened, item);
  sink.put(Sink::console, line, 1);
}

void refuse_inputs(float rmax, float depth, float vmax, const InputPlaces& from) {
  if (!(rmax > 0.0f) || !std::isfinite(rmax))
    throw recordio::Failure(from.rmax + "radius of maximum winds " + recordio::free_form(rmax) +
                            " m must be positive: the model has no finite result");
  if (!(depth > 0.0f) || !std::isfinite(depth))
    throw recordio::Failure(from.depth + "boundary layer height " + recordio::free_form(depth) +
                            " m must be positive: the model has no finite result");
  if (!std::isfinite(vmax))
    throw recordio::Failure(from.pressure_drop + "maximum wind " + recordio::free_form(vmax) +
                            " m/s from the pressure drop is not finite: the model has no finite "
                            "result");
}

std::string nonfinite_message(const model::StormField& field) {
  const model::Outcome& o = field.outcome;
  const float km = field.grid.radius(o.j) * field.grid.rmax() / 1000.0f;
  const std::string where = "radius index " + std::to_string(o.j) + " (" + recordio::free_form(km) +
                            " km from the centre)";
  if (o.iteration == 0) return "initial state is not finite at " + where;
  std::string s =
      "model run became non-finite at iteration " + std::to_string(o.iteration) + ", " + where;
  if (field.input.latitude_deg < 0.0f)
    return s + ": the storm is in the southern hemisphere (latitude " +
           recordio::free_form(field.input.latitude_deg) +
           "), for which the model has no finite result";
  return s + ": the time step is too long for this grid or the inputs are out of range";
}

}  // namespace legacy
