/*
 * Keeps the sequencer's loopback endpoints in line with the settings' count and the port records'
 * custom names. SyncLoopbackEndpoints, under the session mutex, deletes endpoints that are
 * unwanted or misnamed and creates missing ones through CreateEndpoint. Each creation makes the
 * output port, then the input port, then subscribes the session's input to the new output,
 * deleting the ports made so far if a step fails.
 */
#include "midi/loopback_endpoints.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cerrno>

#include "core/log.h"
#include "midi/alsa_port_kinds.h"
#include "midi/alsa_session.h"
#include "midi/alsa_session_hooks.h"
#include "model/port.h"

namespace Midi {

std::atomic<LoopbackCreateStep> LoopbackFailureForTest{LoopbackCreateStep::None};

namespace {

// Gives -ENOMEM in place of result when tests marked this step to fail, so a forced failure takes
// the same path as ALSA's own.
int Step(LoopbackCreateStep step, int result)
{
    return LoopbackFailureForTest.load(std::memory_order_relaxed) == step ? -ENOMEM : result;
}

void DeleteEndpointPorts(snd_seq_t* seq, const LoopbackEndpoint& e)
{
    if (e.inputPort >= 0)
        snd_seq_delete_port(seq, e.inputPort);
    if (e.outputPort >= 0)
        snd_seq_delete_port(seq, e.outputPort);
}

// Lock held. The new endpoint, or null after logging what failed.
std::shared_ptr<LoopbackEndpoint> CreateEndpoint(AlsaMidiSession& s, int slot, const std::string& name)
{
    auto e = std::make_shared<LoopbackEndpoint>();
    e->index = slot;
    e->name = name;
    e->id = "alsa:loopback:" + std::to_string(slot + 1);
    e->idHash = HashString(e->id);

    int out = snd_seq_create_simple_port(s.seq, (name + " Output").c_str(), kOwnOutputPortCaps, kOwnPortType);
    // The port really exists at this point, so a forced failure deletes it first; the seam is
    // passed 0 only to learn whether to fail.
    if (out >= 0 && Step(LoopbackCreateStep::Output, 0) < 0) {
        snd_seq_delete_port(s.seq, out);
        out = -ENOMEM;
    }
    if (out < 0) {
        LogWarning("Could not create MIDI loopback output " + name + ".");
        LogDebug(std::string("ALSA loopback output creation failed: ") + snd_strerror(out));
        return nullptr;
    }
    e->outputPort = out;

    int in = snd_seq_create_simple_port(s.seq, (name + " Input").c_str(), kOwnInputPortCaps, kOwnPortType);
    if (in >= 0 && Step(LoopbackCreateStep::Input, 0) < 0) {
        snd_seq_delete_port(s.seq, in);
        in = -ENOMEM;
    }
    if (in < 0) {
        LogWarning("Could not create MIDI loopback input " + name + ".");
        LogDebug(std::string("ALSA loopback input creation failed: ") + snd_strerror(in));
        // Only the output exists here: inputPort is still -1, so DeleteEndpointPorts skips it.
        DeleteEndpointPorts(s.seq, *e);
        return nullptr;
    }
    e->inputPort = in;

    // Subscribes the session's input port to the endpoint's output, which is how one route's
    // output reaches another route's input.
    int err = Step(LoopbackCreateStep::Connect, snd_seq_connect_from(s.seq, s.inputPort, s.clientId, e->outputPort));
    if (err < 0) {
        LogWarning("Could not connect MIDI loopback " + name + ".");
        LogDebug(std::string("ALSA loopback connection failed: ") + snd_strerror(err));
        DeleteEndpointPorts(s.seq, *e);
        return nullptr;
    }
    LogDebug("MIDI loopback " + name + " created successfully.");
    return e;
}

} // namespace

std::string TruncateUtf8(std::string_view name, size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return std::string(name);
    // Example: "abcé" is 5 bytes with é as C3 A9; for maxBytes 4, name[4] is A9, a continuation
    // byte, so end falls to 3 and the result is "abc".
    size_t end = maxBytes;
    // Step back over continuation bytes so the cut falls before a lead byte.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end));
}

std::string WantedLoopbackName(int slot)
{
    // The first matching record in list order wins; records with an empty custom name are passed
    // over.
    for (const Port& p : MasterPortList) {
        if (p.loopbackIndex == slot && !p.customName.empty())
            return TruncateUtf8(p.customName, kMaxLoopbackNameBytes);
    }
    return "Tarnwick " + std::to_string(slot + 1);
}

void SyncLoopbackEndpoints()
{
    std::array<std::string, kMaxLoopbackEndpoints> wanted;
    for (int slot = 0; slot < kMaxLoopbackEndpoints; ++slot)
        wanted[static_cast<size_t>(slot)] = WantedLoopbackName(slot);

    AlsaMidiSession& s = GetAlsaMidiSession();
    std::lock_guard lock(s.mutex);
    if (!s.seq)
        return;
    for (int slot = 0; slot < kMaxLoopbackEndpoints; ++slot) {
        const std::string& name = wanted[static_cast<size_t>(slot)];
        bool isWanted = slot < LoopbackEndpointCount();
        std::shared_ptr<LoopbackEndpoint>& held = s.loopbacks[static_cast<size_t>(slot)];
        if (held) {
            // An endpoint whose name changed is deleted and made again under the new name.
            if (isWanted && held->name == name)
                continue;
            DeleteEndpointPorts(s.seq, *held);
            held.reset();
            s.portsChanged.store(true);
        }
        if (!isWanted)
            continue;
        // A failed creation leaves the slot empty for the next sync to retry.
        if (auto created = CreateEndpoint(s, slot, name)) {
            held = std::move(created);
            s.portsChanged.store(true);
        }
    }
    // Raised even when nothing changed.
    s.portsChanged.store(true);
}

} // namespace Midi
