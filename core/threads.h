#pragma once

#include <cstddef>

namespace kernwell {

// Hardware threads available to this process; 4 when unknown.
std::size_t available_threads();

}  // namespace kernwell
