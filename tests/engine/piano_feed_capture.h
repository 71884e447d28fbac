#pragma once
// The built-in piano's feed, open to every route and emptied, for a test
// that routes messages and looks at what the piano was fed; closed again
// when the capture goes.
#include <vector>

#include "core/piano_events.h"

struct PianoFeedCapture {
    PianoFeed& feed = GetPianoFeed();

    PianoFeedCapture()
    {
        SetPianoFeed(feed, true, kPianoFollowsAllRoutes);
        Take();
    }
    ~PianoFeedCapture() { SetPianoFeed(feed, false, kPianoFollowsAllRoutes); }
    PianoFeedCapture(const PianoFeedCapture&) = delete;
    PianoFeedCapture& operator=(const PianoFeedCapture&) = delete;

    std::vector<PianoEvent> Take()
    {
        std::vector<PianoEvent> events;
        while (auto event = feed.ring.TryPop())
            events.push_back(*event);
        return events;
    }
};
