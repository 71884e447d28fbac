// Preloaded into the program by tests/smoke/error_box.sh, which the program's
// error box process inherits: that process fails as it starts, as
// TARNWICK_BOX_FAILURE says. "127": the status the loader gives when a
// library is gone (after an upgrade); "crash": a segmentation fault. The
// program itself runs as ever.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void FailTheBoxProcess(void)
{
    const char* how = getenv("TARNWICK_BOX_FAILURE");
    if (!how || !getenv("TARNWICK_ERROR_BOX_PARENT"))
        return;
    if (strcmp(how, "127") == 0)
        _exit(127);
    if (strcmp(how, "crash") == 0)
        raise(SIGSEGV);
}
