// Compiled by a test that expects failure: a malformed format text in a constant expression
// must stop the build. With -DWELL_FORMED the same file has to compile, so the failure can only
// come from the format text.
#include "recordio/recordio.hpp"

#ifdef WELL_FORMED
static constexpr recordio::Format kFormat{"(I5,F7.2)"};
#else
static constexpr recordio::Format kFormat{"(I5,F7)"};
#endif

int main() { return kFormat.descriptors(); }
