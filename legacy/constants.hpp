// The fixed facts of the ten programs: the file names they share and the constants of the track
// chain (slabtrack writes a harmonic wind file per fix; trackobs, zipwind, fixobs2 and windmap
// read them back). Stored files were computed with these values: they are not settings.
#pragma once

#include <string_view>

#include "model/model.hpp"

namespace legacy {

// ---------------------------------------------------------------------------------------------
// File names

inline constexpr std::string_view track_file = "model_input.txt";  // slabtrack, trackobs, windmap
inline constexpr std::string_view zipwind_track_file = "Cyclar.txt";  // zipwind's copy of the track
inline constexpr std::string_view zip_file = "zip_code.txt";
inline constexpr std::string_view vortex_file = "vortex.dat";
inline constexpr std::string_view run_summary_file = "./out.dat";  // slabtrack
inline constexpr std::string_view contour_file = "contour.dat";    // fixobs

// The directory the ten programs write in: the current one. One run at a time may use it
// (recordio::Units::lock_directory).
inline constexpr std::string_view run_directory = ".";

// ---------------------------------------------------------------------------------------------
// Unit numbers

// The unit every input file is read on, one file at a time: the track file, the zip-code table
// and the harmonic wind files. (The console is recordio::console_in and console_out.)
inline constexpr int input_unit = 1;

// ---------------------------------------------------------------------------------------------
// The track chain

// Grid step of slabtrack's runs, km. A harmonic wind file does not store its step: its readers
// (trackobs, zipwind, fixobs2, windmap) rebuild the grid with this one.
inline constexpr float track_grid_step_km = 2.0f;
// Every fix runs with this translation speed, m/s, ...
inline constexpr float track_translation_ms = 5.0f;
// ... and the mapping turns every fix to this heading, compass degrees toward which it moves.
inline constexpr float track_heading_deg = 275.0f;
// Drag coefficient Cd = 0.0011 + 0.00004 |V| and boundary-layer depth, m, of every fix.
inline constexpr model::Drag track_drag{0.0011f, 0.00004f};
inline constexpr float track_depth_m = 1000.0f;
// Numerics of every fix: 3000 iterations of 10 s, density 1.14 kg/m^3 in the maximum wind.
inline constexpr model::Numerics track_numerics{1000.0f * track_grid_step_km, 3000, 10.0f, 1.14f};

}  // namespace legacy
