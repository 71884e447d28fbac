/*
 * Turns on-screen keyboard presses into engine input: each note is packed into one MIDI 1.0
 * universal packet word and queued under the keyboard's own source hash, the same hash its fixed
 * port record carries. The release helpers send note-offs for the mouse note and for every latched
 * note.
 */
#include "midi/onscreen_keyboard.h"

#include "engine/midi_task_queue.h"
#include "midi/alsa_output.h"

namespace Midi {

OnscreenMouseNoteState OnscreenMouseNote;
std::vector<OnscreenLatchedNote> OnscreenLatchedNotes;

Port MakeOnscreenKeyboardPort()
{
    Port p;
    p.uniqueId = OnscreenKeyboardPortKey;
    p.endpointName = "Tarnwick";
    p.endpointId = kOnscreenKeyboardEndpointId;
    p.endpointIdHash = OnscreenKeyboardSourceHash();
    p.name = "On-screen Keyboard";
    p.loopbackIndex = -1;
    p.direction = PortDirection_Source;
    p.group = kAnyPortGroup;
    p.available = true;
    p.enabled = true;
    return p;
}

uint64_t OnscreenKeyboardSourceHash()
{
    static const uint64_t hash = HashString(kOnscreenKeyboardEndpointId);
    return hash;
}

uint32_t MakeOnscreenKeyboardWord(uint8_t note, uint8_t velocity, uint8_t channel, bool on)
{
    uint32_t status = on ? 0x9u : 0x8u;
    uint32_t v = on ? (velocity >= 128 ? 127u : velocity) : 0u;
    // Message type 2, group 0. Example: note 60, velocity 200, channel 1, on gives 0x20913C7F.
    return 0x20000000u | (status << 20) | (uint32_t{channel & 0x0Fu} << 16) | (uint32_t{note & 0x7Fu} << 8) | v;
}

void SendOnscreenKeyboardNote(uint8_t note, uint8_t velocity, uint8_t channel, bool on)
{
    EnqueueMidiEvent(OnscreenKeyboardSourceHash(), MakeOnscreenKeyboardWord(note, velocity, channel, on), 0, 1,
                     false, AlsaOutputCallback);
}

void ReleaseOnscreenMouseNote()
{
    // -1 means no note is held, so nothing is sent.
    if (OnscreenMouseNote.note < 0)
        return;
    SendOnscreenKeyboardNote(static_cast<uint8_t>(OnscreenMouseNote.note), 0, OnscreenMouseNote.channel, false);
    OnscreenMouseNote = {};
}

void ReleaseOnscreenKeyboardNotes()
{
    for (const OnscreenLatchedNote& n : OnscreenLatchedNotes)
        SendOnscreenKeyboardNote(static_cast<uint8_t>(n.note), 0, n.channel, false);
    OnscreenLatchedNotes.clear();
}

} // namespace Midi
