#pragma once
// Matching a typed filter against names: the filtered popups, the route
// list and other lists share one rule.
#include <string_view>

// First occurrence of the needle in the text, with ASCII capitals compared as
// lower case (other bytes as they are); textEnd when absent; an empty needle
// matches at the start.
const char* ContainsCaseInsensitive(const char* textBegin, const char* textEnd, const char* needleBegin,
                                    const char* needleEnd);
bool ContainsCaseInsensitive(std::string_view text, std::string_view needle);
