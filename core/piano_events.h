#pragma once
#include <atomic>
#include <cstdint>

#include "core/bounded_mpmc_ring.h"

// The built-in piano's events on their way from the MIDI side to the audio
// thread: a lock-free ring that any thread may push to and the piano's audio
// callback takes from in order. No frame of the window stands in between, so
// a note shorter than a frame still sounds and a key struck again strikes
// again. The engine fills it (engine/piano_feed.h); the piano drains it.

enum PianoEventKind : uint8_t {
    PianoEvent_NoteOff,
    PianoEvent_NoteOn,     // value 1..127; a velocity of 0 arrives as a note-off
    PianoEvent_Controller, // data1 = controller, value 0..127
    PianoEvent_PitchBend,  // value 0..16383
    PianoEvent_ReleaseAll, // every sounding note of every channel lets go, pedal up
};

struct PianoEvent {
    uint64_t timeNs = 0; // steady clock (CLOCK_MONOTONIC) when it reached us; 0 = when pushed
    PianoEventKind kind = PianoEvent_NoteOff;
    uint8_t channel = 0;
    uint8_t data1 = 0;   // key or controller number
    float value = 0.0f;
};

using PianoEventRing = BoundedMpmcRing<PianoEvent, 2048>;

inline constexpr uint64_t kPianoFollowsAllRoutes = ~uint64_t{0};

struct PianoFeed {
    PianoEventRing ring;
    std::atomic<bool> open{false};                        // false: nothing is pushed
    std::atomic<uint64_t> route{kPianoFollowsAllRoutes}; // the route the piano follows
    std::atomic<uint64_t> dropped{0};                     // events lost to a full ring
};

// Never destroyed: the worker may push while statics go away.
PianoFeed& GetPianoFeed();

uint64_t PianoFeedNowNs();

// Any thread: pushes one event, stamped now unless it carries its time
// (counted as dropped when full).
void PushPianoEvent(PianoFeed& feed, PianoEvent event);

// Opens or closes the feed and sets the route it follows. A change of route
// while open releases whatever the old route left sounding.
void SetPianoFeed(PianoFeed& feed, bool open, uint64_t routeId);
