#pragma once
// Actions on the routes document that reach past the model: what the engine
// plays follows what was loaded.
#include <string>

// Replaces the document's routes (and, unless locked, the tempo and the scale
// mask) from "<name>.routes.json", publishes them, sends the routes' preset-load
// triggers and puts the name first in the recent list. On any failure the
// document, the engine's routes and the recent list stay as they were.
bool LoadRoutesFile(const std::string& name);
