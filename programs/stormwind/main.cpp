// stormwind: any storm's wind footprint, from its best track to standard files; catalogs of many
// storms in batches, on this machine, through Slurm or GNU parallel, merged into one event set.
//
//   stormwind TRACK [options]                 one storm (or all of a file) to netCDF, CSV, maps
//   stormwind list CATALOG                    the storms of a catalog, in its order
//   stormwind batch CATALOG -o DIR [options]  a catalog, or one unit of it, to DIR/storms/
//   stormwind submit --slurm|--parallel ...   the same through a cluster's engine
//   stormwind merge CATALOG -o DIR            the event set and return-period maps
//   stormwind synth TRACKS --seed N ...       a synthetic catalog from best tracks
#include <csignal>
#include <cstdio>
#include <string_view>

#include "platform/memory.hpp"
#include "platform/temporary_files.hpp"
#include "platform/version.hpp"
#include "programs/stormwind/command.hpp"

int main(int argc, char** argv) {
  using namespace stormwind_cli;
  // Storm after storm, the same arrays: the memory one frees serves the next.
  platform::reuse_freed_memory();
  // A run stopped by a signal (a cluster's requeue, a cancel, ^C) leaves no partial file.
  platform::install_stop_handlers();
  // A write beyond the file size limit (ulimit -f) fails with EFBIG and is reported, instead of
  // the signal ending the run without a word and leaving its temporary file.
  std::signal(SIGXFSZ, SIG_IGN);
  // --version anywhere, for every command: one line, "stormwind 0.9.0 (3f77390)".
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version") {
      std::printf("%s\n", platform::version_line("stormwind").c_str());
      return 0;
    }
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "list") return finished(list_command(argc - 1, argv + 1));
  if (command == "batch") return finished(batch_command(argc - 1, argv + 1));
  if (command == "merge") return finished(merge_command(argc - 1, argv + 1));
  if (command == "submit") return finished(submit_command(argc - 1, argv + 1));
  if (command == "synth") return finished(synth_command(argc - 1, argv + 1));
  return finished(footprint_command(argc, argv));
}
