// Preloaded into the program by tests/smoke/session_end.sh and
// bench/early_endings.sh: once the file named by TARNWICK_FAIL_PORT_REFRESH
// exists, the port refresh cannot allocate its client information, which the
// program reports in an error box.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

typedef struct _snd_seq_client_info snd_seq_client_info_t;

int snd_seq_client_info_malloc(snd_seq_client_info_t** info)
{
    const char* marker = getenv("TARNWICK_FAIL_PORT_REFRESH");
    if (marker && access(marker, F_OK) == 0)
        return -ENOMEM;
    int (*real)(snd_seq_client_info_t**) =
        (int (*)(snd_seq_client_info_t**))dlsym(RTLD_NEXT, "snd_seq_client_info_malloc");
    return real ? real(info) : -ENOSYS;
}
