/*
 * Computes the on-screen piano. ComputePianoKeyRange picks the notes shown, ComputePianoLayout
 * turns them into key rectangles for HitTestPianoKey, and ComputePianoSounding gives per-note
 * highlight levels. StepPianoPlaying sends notes each frame through the sender from
 * SetPianoNoteSender, with state in Midi::OnscreenMouseNote and Midi::OnscreenLatchedNotes. Mask
 * painting starts with BeginMaskPaint and goes on per hovered key with ContinueMaskPaint.
 */
#include "ui/rules/piano_layout.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "midi/onscreen_keyboard.h"

bool IsBlackKey(int note)
{
    // The double modulo maps negative notes to 0..11, so -1 is pitch class 11.
    return ((0x54A >> (((note % 12) + 12) % 12)) & 1) != 0;
}

int WhiteKeyCount(int first, int last)
{
    int whites = 0;
    for (int n = first; n <= last; ++n)
        whites += IsBlackKey(n) ? 0 : 1;
    return whites;
}

PianoKeyRange ComputePianoKeyRange(const KeyMask* mask, bool playable, uint8_t firstNote, uint8_t lastNote,
                                   bool restrictToWindow, bool pitchClassMode, uint8_t windowShift)
{
    auto capped = [](int first, int last, PianoKeyRange& r) {
        r.first = std::min(first, 127);
        r.last = std::clamp(last, r.first, 127);
    };
    PianoKeyRange r;
    // Priority: a window on the mask, then the mask's range, then the playable range, else all 128
    // notes.
    if (restrictToWindow && mask) {
        capped(firstNote, lastNote, r);
        r.restricted = true;
        uint8_t lo = mask->min, hi = mask->max;
        if (pitchClassMode) {
            // Keys 48..83 give 36 / 3 + windowShift 0 + 48 = 60, so pitch classes 0..11 become
            // window 60..71.
            const uint8_t shift = static_cast<uint8_t>((r.last - r.first + 1) / 3 + windowShift + r.first);
            lo = static_cast<uint8_t>(lo + shift);
            hi = static_cast<uint8_t>(hi + shift);
        }
        r.windowMin = lo;
        r.windowMax = hi;
    } else if (mask) {
        capped(mask->min, mask->max, r);
    } else if (playable) {
        capped(firstNote, lastNote, r);
    } else {
        capped(0, 127, r);
    }
    return r;
}

bool InPianoWindow(const PianoKeyRange& range, int key)
{
    return !range.restricted || (key >= range.windowMin && key <= range.windowMax);
}

PianoLayout ComputePianoLayout(int first, int last, float left, float top, float width, float fontSize,
                               float maxHeight)
{
    PianoLayout p;
    p.width = std::max(width, 0.0f);
    p.height = kPianoHeightPerWidth * p.width;
    if (maxHeight > 0.0f)
        p.height = std::min(p.height, std::max(maxHeight, 2.0f * fontSize));
    p.whiteCount = WhiteKeyCount(first, last);
    int whiteSoFar = 0;
    if (p.whiteCount == 0) {
        if (first > last)
            return p;
        // A single black key: counted as two white keys and set in the middle.
        p.whiteCount = 2;
        whiteSoFar = 1;
    }
    p.whiteWidth = p.width / p.whiteCount;
    p.blackWidth = 0.6f * p.whiteWidth;
    p.blackHeight = 0.62f * p.height;
    for (int n = first; n <= last; ++n) {
        PianoKeyRect k;
        k.note = n;
        k.black = IsBlackKey(n);
        k.y0 = top;
        if (k.black) {
            // For notes 60..71 over 700 px there are seven white keys of 100 px and black keys of
            // 60 px, so note 61 starts at left + 70, centred on the first white boundary.
            k.x0 = left + whiteSoFar * p.whiteWidth - p.blackWidth / 2;
            k.x1 = k.x0 + p.blackWidth;
            k.y1 = top + p.blackHeight;
        } else {
            k.x0 = std::trunc(left + whiteSoFar * p.whiteWidth);
            // White edges are truncated to whole pixels, and each key reaches fontSize / 16 into
            // the next.
            k.x1 = std::trunc(left + (whiteSoFar + 1) * p.whiteWidth) + fontSize / 16;
            k.y1 = top + p.height;
            ++whiteSoFar;
        }
        p.keys.push_back(k);
    }
    return p;
}

int HitTestPianoKey(const PianoLayout& layout, float x, float y)
{
    int candidate = -1;
    // A black key returns at once; among white keys, the last one containing the point wins.
    for (const PianoKeyRect& k : layout.keys) {
        if (x < k.x0 || x >= k.x1)
            continue;
        if (k.black) {
            if (y <= k.y1)
                return k.note;
        } else if (y <= k.y1) {
            candidate = k.note;
        }
    }
    return candidate;
}

PianoSounding ComputePianoSounding(std::span<const KeyboardDisplayNote> notes, uint64_t routeId, uint64_t nowMs)
{
    PianoSounding s;
    std::array<bool, 128> heldSeen{};
    for (const KeyboardDisplayNote& n : notes) {
        if (routeId != kAllRoutes && n.routeId != routeId)
            continue;
        const int key = n.note & 0x7F;
        // A held note sets intensity 1 and its velocity, and later entries for that key cannot
        // change them.
        if (heldSeen[key])
            continue;
        if (n.held) {
            heldSeen[key] = true;
            s.intensity[key] = 1.0f;
            s.velocity[key] = n.velocity;
            continue;
        }
        const uint64_t age = nowMs - n.releaseTimeMs;
        if (nowMs < n.releaseTimeMs || age >= 500)
            continue;
        const double t = static_cast<double>(age) / 500.0;
        // One minus smoothstep: 250 ms gives 0.5, 125 ms gives 0.84375; the brightest fading entry
        // sets the velocity.
        const float intensity = static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
        if (intensity > s.intensity[key]) {
            s.intensity[key] = intensity;
            s.velocity[key] = n.velocity;
        }
    }
    return s;
}

int RandomizeVelocity(int velocity, int boundA, int boundB)
{
    const int a = std::clamp(boundA, -64, 64);
    const int b = std::clamp(boundB, -64, 64);
    if (a == 0 && b == 0)
        return velocity;
    // One generator, seeded once on first use. Velocity 120 with bounds -10 and 20 draws from
    // [-10, 20]; 120 + 15 clamps to 127.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> offset(std::min(a, b), std::max(a, b));
    return std::clamp(velocity + offset(generator), 1, 127);
}

// ---------------------------------------------------------------------------
// Playing

namespace {

PianoNoteSender g_sender = nullptr;

void Send(int note, int velocity, int channel, bool on)
{
    // With no sender set, notes go to Midi::SendOnscreenKeyboardNote.
    PianoNoteSender send = g_sender ? g_sender : Midi::SendOnscreenKeyboardNote;
    send(static_cast<uint8_t>(note), static_cast<uint8_t>(std::clamp(velocity, 0, 127)),
         static_cast<uint8_t>(channel & 0x0F), on);
}

} // namespace

void SetPianoNoteSender(PianoNoteSender sender)
{
    g_sender = sender;
}

void ReleasePianoMouseNote()
{
    Midi::OnscreenMouseNoteState& held = Midi::OnscreenMouseNote;
    if (held.note < 0)
        return;
    Send(held.note, 0, held.channel, false);
    held = {};
}

void ReleasePianoLatchedNotes()
{
    for (const Midi::OnscreenLatchedNote& n : Midi::OnscreenLatchedNotes)
        Send(n.note, 0, n.channel, false);
    Midi::OnscreenLatchedNotes.clear();
}

bool IsPianoKeyLatched(int key)
{
    return std::any_of(Midi::OnscreenLatchedNotes.begin(), Midi::OnscreenLatchedNotes.end(),
                       [key](const Midi::OnscreenLatchedNote& n) { return n.key == key; });
}

void StepPianoPlaying(const PianoPlayInput& in)
{
    Midi::OnscreenMouseNoteState& held = Midi::OnscreenMouseNote;
    // Releasing before the hover test ends the note even when the button is let go off the keys.
    if (held.note >= 0 && !in.mouseDown)
        ReleasePianoMouseNote();
    if (in.hoveredKey < 0)
        return;
    const int note = std::clamp(in.hoveredKey + in.transpose, 0, 127);
    const uint8_t channel = static_cast<uint8_t>(in.channel & 0x0F);
    if (!in.latch) {
        if (!in.mouseDown)
            return;
        // Dragging plays across keys: the old note-off, then a new note-on, whenever the
        // transposed note or channel changes.
        if (held.note < 0 || held.note != note || held.channel != channel) {
            ReleasePianoMouseNote();
            Send(note, RandomizeVelocity(in.velocity, in.randomA, in.randomB), channel, true);
            held.note = note;
            held.channel = channel;
        }
        return;
    }
    if (!in.clicked)
        return;
    auto& latched = Midi::OnscreenLatchedNotes;
    // Matches on transposed note and channel; the stored hoveredKey is the untransposed key
    // IsPianoKeyLatched compares.
    auto it = std::find_if(latched.begin(), latched.end(), [&](const Midi::OnscreenLatchedNote& n) {
        return n.note == note && n.channel == channel;
    });
    if (it != latched.end()) {
        Send(note, 0, channel, false);
        latched.erase(it);
    } else {
        Send(note, RandomizeVelocity(in.velocity, in.randomA, in.randomB), channel, true);
        latched.push_back({note, channel, in.hoveredKey});
    }
}

// ---------------------------------------------------------------------------
// Mask painting

MaskPaintState& MaskPaint()
{
    static MaskPaintState state;
    return state;
}

bool GetMaskKey(const KeyMask& mask, int key, bool pitchClassMode)
{
    // In pitch-class mode any key, negatives included, maps to 0..11; otherwise the key is clamped
    // to 0..127.
    const int bit = pitchClassMode ? ((key % 12) + 12) % 12 : std::clamp(key, 0, 127);
    return bit < 64 ? ((mask.m0 >> bit) & 1u) != 0 : ((mask.m1 >> (bit - 64)) & 1u) != 0;
}

void SetMaskKey(KeyMask& mask, int key, bool pitchClassMode, bool on)
{
    const int bit = pitchClassMode ? ((key % 12) + 12) % 12 : std::clamp(key, 0, 127);
    uint64_t& word = bit < 64 ? mask.m0 : mask.m1;
    const uint64_t flag = uint64_t{1} << (bit & 63);
    word = on ? (word | flag) : (word & ~flag);
}

void BeginMaskPaint(MaskPaintState& state, KeyMask* mask, int key, bool shift, bool pitchClassMode)
{
    state.active = true;
    state.mask = mask;
    state.shift = shift;
    state.startBlack = IsBlackKey(key);
    // The painted value is the opposite of the pressed key's bit, and the pressed key takes it at
    // once.
    state.value = !GetMaskKey(*mask, key, pitchClassMode);
    SetMaskKey(*mask, key, pitchClassMode, state.value);
}

void ContinueMaskPaint(const MaskPaintState& state, KeyMask* mask, int key, bool pitchClassMode)
{
    if (!state.active || state.mask != mask || key < 0)
        return;
    // With Shift, keys of the other colour than the start key are skipped.
    if (state.shift && IsBlackKey(key) != state.startBlack)
        return;
    SetMaskKey(*mask, key, pitchClassMode, state.value);
}
