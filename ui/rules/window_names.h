#pragma once
// A window's name "title###id": the title it shows, which follows the
// language, and the id that names the window whatever its title.
#include <string_view>

// The part after the last "###"; empty when there is none.
std::string_view WindowIdOf(std::string_view windowName);

// The title as shown: the part before the "###", and of it only what comes
// before a "##" (a "##" in a route name only shortens what is shown).
std::string_view WindowTitleOf(std::string_view windowName);
