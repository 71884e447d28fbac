#pragma once
#include <alsa/asoundlib.h>

// What every port of our own client is: "Tarnwick Input" and "Tarnwick
// Output" and each loopback endpoint's pair alike.
namespace Midi {

// Others write to it (and may subscribe).
inline constexpr unsigned int kOwnInputPortCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
// Others read from it (and may subscribe).
inline constexpr unsigned int kOwnOutputPortCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
inline constexpr unsigned int kOwnPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

} // namespace Midi
