/*
 * Splits a window name at its last "###". For "Ab##x###id", the id is "id" and the title is "Ab".
 */
#include "ui/rules/window_names.h"

std::string_view WindowIdOf(std::string_view windowName)
{
    const size_t hashes = windowName.rfind("###");
    return hashes == std::string_view::npos ? std::string_view() : windowName.substr(hashes + 3);
}

std::string_view WindowTitleOf(std::string_view windowName)
{
    const std::string_view title = windowName.substr(0, windowName.rfind("###"));
    return title.substr(0, title.find("##"));
}
