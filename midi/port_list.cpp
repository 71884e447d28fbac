// The port list refresh.
//   [SECTION] Reloading config.json
//   [SECTION] Enumerating the sequencer
//   [SECTION] Merging and warnings
//   [SECTION] RefreshAlsaMidiPorts
#include "midi/port_list.h"

#include <alsa/asoundlib.h>

#include <unordered_map>

#include <fmt/format.h>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/log.h"
#include "engine/ports_snapshot.h"
#include "midi/alsa_session.h"
#include "midi/onscreen_keyboard.h"
#include "midi/port_config.h"

// Hands the whole MasterPortList to the engine as a snapshot.
void PublishPortList()
{
    PublishPortsSnapshot(MasterPortList);
}

namespace Midi {

std::unordered_set<uint64_t>& WarnedUnavailablePorts()
{
    // Keys of enabled ports already warned about as unavailable; MergeOfferedPorts replaces the
    // set on each refresh.
    static std::unordered_set<uint64_t> warned;
    return warned;
}

namespace {

// [SECTION] Reloading config.json

void ReloadPortsConfig()
{
    std::filesystem::path path = PortsConfigPath();
    DataFile file = ReadDataFile(path, FileLimits::PortsConfig);
    // No file: MasterPortList stays untouched and the keyboard record is left for the merge to
    // add.
    if (file.status == DataFileStatus::Missing)
        return;
    // Every refresh reads the file again: a damaged one is reported once.
    static std::filesystem::path reported;
    // `reported` is never reset, so each path is reported at most once for the life of the
    // process.
    auto report = [&](const char* consequence) {
        if (reported == path)
            return;
        reported = path;
        LogWarning(fmt::format("Could not read the MIDI ports file {}: {}. {}", path.string(), file.problem,
                               consequence));
        // The next save replaces the file: keep what the user had once.
        NoteUnreadableFile(path);
        KeepCopyBeforeReplacing(path);
    };
    // The list stays as it is, and the keyboard check below is skipped too.
    if (file.status == DataFileStatus::Unreadable) {
        report("The port list stays as it is.");
        return;
    }
    try {
        nlohmann::json root = ParseDataFileJson(file.bytes, FileLimits::PortsConfig, file.problem);
        // A discarded parse becomes an exception, so parse errors and shape errors share one catch
        // and one message.
        if (root.is_discarded())
            throw std::runtime_error(file.problem);
        MasterPortList = PortsFromConfigJson(root);
    } catch (const std::exception& e) {
        // MasterPortList is only assigned on success, so clearing here drops the list from before
        // the reload rather than a partial new one.
        MasterPortList.clear();
        file.problem = e.what();
        report("Port names and on/off choices start afresh.");
    }
    // Every record with the keyboard key is rewritten from the fixed record, keeping just its
    // custom name; duplicates are not removed.
    Port keyboard = MakeOnscreenKeyboardPort();
    bool found = false;
    for (Port& p : MasterPortList) {
        if (p.uniqueId == OnscreenKeyboardPortKey) {
            std::string customName = std::move(p.customName);
            p = keyboard;
            p.customName = std::move(customName);
            found = true;
        }
    }
    if (!found)
        MasterPortList.push_back(keyboard);
    // Not published here: these records carry the availability of the last
    // run. The engine gets the list once, after the merge.
}

// [SECTION] Enumerating the sequencer

struct Enumeration {
    // Filled without touching the session, then moved into it while the lock is held.
    std::vector<Port> ports;
    std::unordered_map<std::string, AlsaPortAddress> addresses;
    std::unordered_map<uint64_t, uint64_t> sourceHashes;
    std::unordered_map<uint64_t, AlsaPortAddress> addressesByHash;
};

// New ALSA records start disabled. The key comes from the id and the direction, so a port that is
// both readable and writable yields two records.
void AddAlsaPort(Enumeration& out, const char* kind, uint8_t direction, int client, int port,
                 const std::string& clientName, const std::string& label)
{
    Port p;
    p.endpointId = MakeAlsaPortId(kind, client, port);
    p.endpointIdHash = HashString(p.endpointId);
    p.endpointName = clientName;
    p.name = label;
    p.direction = direction;
    p.group = kAnyPortGroup;
    p.available = true;
    p.enabled = false;
    p.loopbackIndex = -1;
    p.uniqueId = MakePortKey(p.endpointId, direction);
    out.addresses[p.endpointId] = AlsaPortAddress{client, port, label};
    out.addressesByHash[p.endpointIdHash] = AlsaPortAddress{client, port, label};
    // Only sources need the reverse lookup; for example client 20, port 0 is keyed 0x1400000000.
    if (direction == PortDirection_Source)
        out.sourceHashes[AlsaAddressKey(client, port)] = p.endpointIdHash;
    out.ports.push_back(std::move(p));
}

// Lock held. False (after reporting) when the information records cannot be had.
bool EnumerateSequencer(AlsaMidiSession& s, Enumeration& out)
{
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    int err = snd_seq_client_info_malloc(&clientInfo);
    if (err < 0) {
        ReportError(std::string("Could not allocate ALSA MIDI client information: ") + snd_strerror(err));
        return false;
    }
    err = snd_seq_port_info_malloc(&portInfo);
    // The client record from the first allocation is freed before giving up.
    if (err < 0) {
        snd_seq_client_info_free(clientInfo);
        ReportError(std::string("Could not allocate ALSA MIDI port information: ") + snd_strerror(err));
        return false;
    }
    // Client -1 makes query_next_client start from the first client; port -1 does the same for
    // each client's ports below.
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(s.seq, clientInfo) >= 0) {
        int client = snd_seq_client_info_get_client(clientInfo);
        // Own ports are skipped; loopbacks come back as records from AddLoopbackRecords.
        if (client == s.clientId)
            continue;
        const char* cname = snd_seq_client_info_get_name(clientInfo);
        std::string clientName = (cname && *cname) ? cname : "ALSA MIDI";
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(s.seq, portInfo) >= 0) {
            unsigned caps = snd_seq_port_info_get_capability(portInfo);
            const char* pname = snd_seq_port_info_get_name(portInfo);
            std::string label = clientName + ": " + ((pname && *pname) ? pname : "MIDI Port");
            int port = snd_seq_port_info_get_port(portInfo);
            // A port needs both the access bit and the subscription bit; READ without SUBS_READ is
            // not offered.
            constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            constexpr unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
            if ((caps & readable) == readable)
                AddAlsaPort(out, "source", PortDirection_Source, client, port, clientName, label);
            if ((caps & writable) == writable)
                AddAlsaPort(out, "destination", PortDirection_Destination, client, port, clientName, label);
        }
    }
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
    return true;
}

void AddLoopbackRecords(const AlsaMidiSession& s, std::vector<Port>& out)
{
    // Empty slots, such as ones whose creation failed, give no records.
    for (const auto& slot : s.loopbacks) {
        if (!slot)
            continue;
        // Each live endpoint is offered as a source and as a destination, enabled and available,
        // with the same id and name.
        for (uint8_t direction : {uint8_t{PortDirection_Source}, uint8_t{PortDirection_Destination}}) {
            Port p;
            p.endpointName = slot->name;
            p.name = slot->name;
            p.endpointId = slot->id;
            p.endpointIdHash = HashString(slot->id);
            p.loopbackIndex = slot->index;
            p.group = kAnyPortGroup;
            p.available = true;
            p.enabled = true;
            p.direction = direction;
            p.uniqueId = MakePortKey(slot->id, direction);
            out.push_back(std::move(p));
        }
    }
}

// A port that went away and came back between two refreshes lost its
// subscription with it, while its entry still says connected. Lock held.
void ForgetLostSubscriptions(AlsaMidiSession& s)
{
    snd_seq_port_subscribe_t* subscription = nullptr;
    // Without the record, every connection keeps its flag.
    if (snd_seq_port_subscribe_malloc(&subscription) < 0)
        return;
    auto check = [&](std::vector<AlsaConnection>& list, bool isInput) {
        for (AlsaConnection& c : list) {
            if (!c.connected)
                continue;
            // For an input the other port sends to ours; for an output ours sends to it, hence the
            // swapped sender and destination.
            snd_seq_addr_t own{static_cast<unsigned char>(s.clientId),
                               static_cast<unsigned char>(isInput ? s.inputPort : s.outputPort)};
            snd_seq_addr_t other{static_cast<unsigned char>(c.client), static_cast<unsigned char>(c.port)};
            snd_seq_port_subscribe_set_sender(subscription, isInput ? &other : &own);
            snd_seq_port_subscribe_set_dest(subscription, isInput ? &own : &other);
            // A failed lookup means the subscription is gone; the entry stays, marked not
            // connected.
            if (snd_seq_get_port_subscription(s.seq, subscription) < 0)
                c.connected = false;
        }
    };
    check(s.connectedInputs, true);
    check(s.connectedOutputs, false);
    snd_seq_port_subscribe_free(subscription);
}

} // namespace

// [SECTION] Merging and warnings

void MergeOfferedPorts(std::vector<Port>& master, const std::vector<Port>& offered,
                       std::unordered_set<uint64_t>& warned)
{
    // Everything starts unavailable; a record found among the offered ones becomes available again
    // through the copy from r.
    for (Port& p : master)
        p.available = false;
    for (const Port& r : offered) {
        Port* s = nullptr;
        // Linear search for each offered record, matching by key.
        for (Port& candidate : master) {
            if (candidate.uniqueId == r.uniqueId) {
                s = &candidate;
                break;
            }
        }
        if (!s) {
            master.push_back(r);
            continue;
        }
        // The offered record replaces the stored one except for the custom name and the enabled
        // choice.
        std::string customName = std::move(s->customName);
        bool enabled = s->enabled;
        bool wasWarned = warned.contains(s->uniqueId);
        *s = r;
        s->customName = std::move(customName);
        // Loopback and keyboard records are enabled whatever was saved.
        s->enabled = (r.loopbackIndex >= 0 || r.uniqueId == OnscreenKeyboardPortKey) ? true : enabled;
        if (wasWarned)
            LogMessage(INFO, "MIDI port " + GetPortDisplayName(*s) + " is available again.");
    }
    // Rebuilt from scratch: a port that comes back and goes away again is warned about again, and
    // one disabled meanwhile drops out of the set.
    std::unordered_set<uint64_t> now;
    for (const Port& p : master) {
        if (!p.enabled || p.available)
            continue;
        now.insert(p.uniqueId);
        if (!warned.contains(p.uniqueId))
            LogWarning("Enabled MIDI port " + GetPortDisplayName(p) + " is unavailable.");
    }
    warned = std::move(now);
}

// [SECTION] RefreshAlsaMidiPorts

void RefreshAlsaMidiPorts()
{
    AlsaMidiSession& s = GetAlsaMidiSession();
    // Taken before enumerating and never cleared afterwards: an announcement
    // that arrives during the refresh asks for another one.
    s.portsChanged.exchange(false);
    LogDebug("Refreshing ALSA MIDI ports...");
    // MasterPortList is replaced from the file each time, so the merge below starts from the saved
    // records.
    ReloadPortsConfig();

    Enumeration found;
    // The keyboard is offered first so the merge marks it available.
    found.ports.push_back(MakeOnscreenKeyboardPort());
    {
        std::lock_guard lock(s.mutex);
        // Without a session the reloaded list is published unmerged, with the availability the
        // file recorded.
        if (!s.seq) {
            PublishPortList();
            return;
        }
        // Subscriptions stay: events keep flowing through the refresh. The
        // synchronisation that follows changes only what changed.
        if (!EnumerateSequencer(s, found))
            return;
        // The lookup tables are replaced whole under the lock, so the input thread and the output
        // never see a half-built set. When enumeration fails just above, the old tables stay and
        // nothing is published.
        s.addresses = std::move(found.addresses);
        s.sourceHashes = std::move(found.sourceHashes);
        s.addressesByHash = std::move(found.addressesByHash);
        // Runs after the tables change, against the sequencer as just enumerated.
        ForgetLostSubscriptions(s);
        AddLoopbackRecords(s, found.ports);
    }
    // The merge and the publishing run after the mutex is released.
    MergeOfferedPorts(MasterPortList, found.ports, WarnedUnavailablePorts());
    PublishPortList();
}

} // namespace Midi
