#pragma once

namespace kernwell {

// Hands the pages that freed allocations left in glibc's memory pools back to the system: the pools keep them
// otherwise, and a process that freed a large report's transient copies would go on holding them. Nothing
// where malloc is not glibc's (AddressSanitizer replaces it).
void give_back_freed_memory();

}  // namespace kernwell
