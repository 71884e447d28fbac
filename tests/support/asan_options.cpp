// The leak checker of the sanitizer runtimes Debian 12 has scans each block
// of thread-local storage a loaded library gets from __tls_get_addr. When
// such a block starts 16 bytes past a page, the runtime takes the 16 bytes
// before it for a header of old glibc's giving the block's bounds. With
// today's glibc the block comes from malloc, and those bytes are the address
// sanitizer's own chunk header: the checker then scans from a stack id taken
// for an address and crashes at exit, after every test passed ("Tracer
// caught signal 11: addr=0x2238"). Which test meets such a block depends on
// how many allocations came before it, so it moves with the machine and the
// folder the build is in. Not watching __tls_get_addr takes the guess away.
// Nothing is lost by it: the loader makes these blocks with malloc and keeps
// them in its own table, and the checker still follows them, so what only a
// library's thread-local block points to is not called a leak. ASAN_OPTIONS
// can still set it.
#include "support/sanitizer.h"

#ifdef TARNWICK_ASAN
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
