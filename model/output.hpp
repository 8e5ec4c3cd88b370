// Rendering helpers of the model core: one free-format or formatted record into a sink.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "model/model.hpp"

namespace model::detail {

// Renders one free-format record into `scratch` (reused between calls) and hands it to the sink.
inline void put_free(Sink& sink, int unit, std::string& scratch,
                     std::initializer_list<recordio::Out> items) {
  scratch.clear();
  recordio::render_free(scratch, std::span<const recordio::Out>(items.begin(), items.size()));
  sink.put(unit, scratch, 1);
}

}  // namespace model::detail
