/*
 * Flushes the open C output streams before _Exit, which runs no exit handlers and is not bound to
 * write out buffered output.
 */
#include "core/end_process.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define FW_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_LEAK_CHECK 1
#endif
#endif
#ifdef FW_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace fw {

void endProcess(int code) {
    std::fflush(nullptr);
#ifdef FW_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

}  // namespace fw
