#include "midi/alsa_input.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "engine/midi_task_queue.h"
#include "midi/alsa_event_conversion.h"
#include "midi/alsa_output.h"
#include "midi/alsa_session.h"
#include "model/port.h"

namespace Midi {

namespace {

std::optional<std::string> LoopbackIdWhere(const AlsaMidiSession& s, bool byOutputPort, int port)
{
    for (const auto& slot : s.loopbacks) {
        if (slot && (byOutputPort ? slot->outputPort : slot->inputPort) == port)
            return slot->id;
    }
    return std::nullopt;
}

// Handles one event read from the sequencer; called without the lock.
void HandleAlsaEvent(AlsaMidiSession& s, const snd_seq_event_t& event)
{
    if (IsAlsaPortAnnouncement(event)) {
        s.portsChanged.store(true);
        return;
    }
    std::optional<uint32_t> word = AlsaEventToUmpWord(event);
    if (!word)
        return;
    std::optional<std::string> source;
    {
        std::lock_guard lock(s.mutex);
        source = ResolveAlsaEventSource(s, event);
    }
    if (!source)
        return;
    EnqueueMidiEvent(HashString(*source), *word, 0, 1, true, AlsaInputOutputCallback);
}

} // namespace

std::optional<std::string> ResolveAlsaEventSource(const AlsaMidiSession& s, const snd_seq_event& event)
{
    if (event.dest.port == s.inputPort && s.inputPort >= 0) {
        if (event.source.client == s.clientId) {
            if (auto id = LoopbackIdWhere(s, true, event.source.port))
                return id;
        }
        std::string id = MakeAlsaPortId("source", event.source.client, event.source.port);
        if (!s.addresses.contains(id))
            return std::nullopt;
        return id;
    }
    if (event.dest.client == s.clientId)
        return LoopbackIdWhere(s, false, event.dest.port);
    return std::nullopt;
}

void AlsaInputThreadMain()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    int count = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.seq)
            return;
        count = snd_seq_poll_descriptors_count(s.seq, POLLIN);
    }
    if (count <= 0) {
        ReportError("ALSA did not provide MIDI input poll descriptors.");
        return;
    }
    std::vector<pollfd> fds(static_cast<size_t>(count), pollfd{});
    int filled = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.seq)
            return;
        filled = snd_seq_poll_descriptors(s.seq, fds.data(), static_cast<unsigned>(count), POLLIN);
    }
    if (filled < 0) {
        ReportError(std::string("Could not initialize ALSA MIDI input polling: ") + snd_strerror(filled));
        return;
    }

    while (!s.stopInput.load()) {
        int ready = poll(fds.data(), fds.size(), 100);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            ReportError(std::string("ALSA MIDI input polling failed: ") + std::strerror(errno));
            return;
        }
        if (ready == 0)
            continue;
        while (!s.stopInput.load()) {
            snd_seq_event_t* event = nullptr;
            int result = 0;
            {
                std::lock_guard lock(s.mutex);
                if (!s.seq)
                    return;
                result = snd_seq_event_input(s.seq, &event);
            }
            if (result == -EAGAIN)
                break;
            if (result < 0) {
                LogWarning(std::string("Could not read ALSA MIDI input: ") + snd_strerror(result));
                break;
            }
            if (!event)
                continue;
            if (!s.stopInput.load())
                HandleAlsaEvent(s, *event);
            snd_seq_free_event(event);
        }
    }
}

} // namespace Midi
