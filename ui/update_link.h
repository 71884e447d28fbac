#pragma once

// A clickable "update available" line that opens the build's home page.
void UpdateAvailableLink(const char* id, const char* text);
