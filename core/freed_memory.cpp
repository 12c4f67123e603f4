#include "core/freed_memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

// AddressSanitizer replaces malloc, and glibc's malloc_trim then walks arenas that were never set up.
#if defined(__SANITIZE_ADDRESS__)
#define KERNWELL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNWELL_ADDRESS_SANITIZER 1
#endif
#endif

namespace kernwell {

void give_back_freed_memory() {
#if defined(__GLIBC__) && !defined(KERNWELL_ADDRESS_SANITIZER)
    ::malloc_trim(0);
#endif
}

}  // namespace kernwell
