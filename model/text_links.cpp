/*
 * Cuts a message into alternating plain and link segments, each a view into the message, so the
 * message must outlive the returned vector.
 */
#include "model/text_links.h"

#include <algorithm>

std::vector<TextSegment> SplitTextLinks(std::string_view message)
{
    std::vector<TextSegment> segments;
    size_t pos = 0;
    while (pos < message.size()) {
        // Both searches start at pos. npos is the largest size_t, so min picks whichever prefix
        // comes first and is npos only when neither appears.
        const size_t start = std::min(message.find("https://", pos), message.find("http://", pos));
        if (start == std::string_view::npos)
            break;
        if (start > pos)
            segments.push_back({message.substr(pos, start - pos), false});
        size_t end = message.find_first_of(" \t\n\r", start);
        if (end == std::string_view::npos)
            end = message.size();
        segments.push_back({message.substr(start, end - start), true});
        pos = end;
    }
    if (pos < message.size())
        segments.push_back({message.substr(pos), false});
    return segments;
}
