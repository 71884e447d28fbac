#pragma once
// Leak reports can only name libraries that are still loaded at exit: keep
// every library loaded so far (Mesa's drivers among them) from unloading.
#include <dlfcn.h>
#include <link.h>

inline void KeepLoadedLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
