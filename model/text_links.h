#pragma once
// A log message cut into plain text and web addresses, so the log window can
// show the addresses as links.
#include <string_view>
#include <vector>

struct TextSegment {
    std::string_view text; // a view into the message
    bool link = false;
};

// From the current position the earlier of "https://" and "http://" starts a
// link, which runs to the next space, tab, line feed or carriage return (or
// the end); the text between links is plain. Empty pieces are left out.
std::vector<TextSegment> SplitTextLinks(std::string_view message);
