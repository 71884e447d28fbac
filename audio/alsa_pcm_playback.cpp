// The piano's ALSA playback writer.
//
// The device is opened non-blocking; the thread renders a period only when
// the device has room for it (so a block is rendered as late as it can be),
// writes it, and otherwise sleeps in poll() on the device's descriptors and
// an eventfd that stop writes to. Nothing in that loop locks or allocates.

#include "audio/alsa_pcm_playback.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/output_limiter.h"
#include "core/platform/realtime.h"

namespace {

// A safety net only: stop and the device wake the thread long before this.
constexpr int PollTimeoutMs = 200;

// Sets up the hardware side: stereo interleaved at 44100 Hz, the format the
// device takes (float first), the period, then the buffer near what was asked.
// 0, or ALSA's error of the step that failed.
int ConfigureHardware(AlsaPcmPlayback& out, uint32_t periodFrames, uint32_t bufferFrames)
{
    snd_pcm_t* pcm = out.pcm;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = 0;
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 || (err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
        (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return err;
    out.floatSamples = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT) == 0;
    if (!out.floatSamples && (err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, hw, kAlsaPcmRate, 0)) < 0)
        return err;
    snd_pcm_uframes_t period = periodFrames, buffer = bufferFrames;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 || (err = snd_pcm_hw_params(pcm, hw)) < 0)
        return err;
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    if (period == 0 || buffer < period)
        return -EINVAL;
    out.periodFrames = uint32_t(period);
    out.bufferFrames = uint32_t(buffer);
    return 0;
}

// Wake-ups when a period fits. The device starts with the first period
// written, at the start and after an underrun alike: the thread fills the
// rest of the buffer behind it faster than it plays, so an underrun costs
// only the time the thread came late, not the time to fill a whole buffer.
int ConfigureSoftware(const AlsaPcmPlayback& out)
{
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    int err = 0;
    if ((err = snd_pcm_sw_params_current(out.pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_set_avail_min(out.pcm, sw, out.periodFrames)) < 0 ||
        (err = snd_pcm_sw_params_set_start_threshold(out.pcm, sw, out.periodFrames)) < 0)
        return err;
    // The device's stop time on our clock; a device that cannot keeps its own
    // and the writer falls back to its estimate.
    snd_pcm_sw_params_set_tstamp_type(out.pcm, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
    return snd_pcm_sw_params(out.pcm, sw);
}

int64_t TimespecNs(const timespec& t)
{
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return TimespecNs(now);
}

int64_t FramesToNs(uint64_t frames) { return int64_t(frames * 1'000'000'000 / kAlsaPcmRate); }

// When the device of an underrun ran out of sound, which is when the listener
// stopped hearing it: the writer notices only on its next wake-up, which is
// the very wake-up that came late. The device's own stop time where it keeps
// one, else when what was written last had played.
int64_t DeviceRanDryAt(const AlsaPcmPlayback& out)
{
    const int64_t nowNs = MonotonicNs();
    snd_pcm_status_t* status = nullptr;
    snd_pcm_status_alloca(&status);
    if (snd_pcm_status(out.pcm, status) == 0 && snd_pcm_status_get_state(status) == SND_PCM_STATE_XRUN) {
        snd_htimestamp_t stop{};
        snd_pcm_status_get_trigger_htstamp(status, &stop);
        const int64_t stopNs = TimespecNs(stop);
        if (stopNs > out.lastWriteNs && stopNs <= nowNs) // on our clock, and this underrun's
            return stopNs;
    }
    return out.dryByNs > 0 ? std::min(out.dryByNs, nowNs) : nowNs;
}

// An underrun or a suspend is mended (underruns counted, and those that broke
// off sound timed); false for anything else: the device is gone or broken.
bool Recover(AlsaPcmPlayback& out, long error)
{
    if (error == -EAGAIN || error == -EINTR)
        return true;
    if (error == -EPIPE) {
        out.underruns.fetch_add(1, std::memory_order_relaxed);
        if (out.sounding && out.drySinceNs == 0) {
            out.breaks.fetch_add(1, std::memory_order_relaxed);
            out.drySinceNs = DeviceRanDryAt(out);
        }
    } else if (error != -ESTRPIPE)
        return false;
    return snd_pcm_recover(out.pcm, int(error), 1) == 0;
}

// Sleeps until the device has room or stop is asked. False when the device
// reports an error that cannot be mended.
bool WaitForRoom(AlsaPcmPlayback& out, pollfd* fds, int pcmFds)
{
    const int n = poll(fds, nfds_t(pcmFds + 1), PollTimeoutMs);
    if (n <= 0)
        return n == 0 || errno == EINTR;
    unsigned short revents = 0;
    if (snd_pcm_poll_descriptors_revents(out.pcm, fds, unsigned(pcmFds), &revents) < 0)
        return false;
    if (!(revents & POLLERR))
        return true;
    switch (snd_pcm_state(out.pcm)) {
    case SND_PCM_STATE_XRUN: return Recover(out, -EPIPE);
    case SND_PCM_STATE_SUSPENDED: return Recover(out, -ESTRPIPE);
    case SND_PCM_STATE_DISCONNECTED: return false;
    default: return true; // the next avail says what is wrong
    }
}

void ToS16(const float* in, int16_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::lrint(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
}

// The device is gone: let go of it now, not when the UI thread gets to it
// (a kernel removing the card waits until every user has closed it), and say so.
void GiveUp(AlsaPcmPlayback& out)
{
    snd_pcm_close(out.pcm);
    out.failed.store(true, std::memory_order_release);
    if (out.onFailed)
        out.onFailed(out.userdata);
}

void WriterLoop(AlsaPcmPlayback& out)
{
    ThreadEnd::OnExit ended{out.threadEnded};
    pollfd fds[kAlsaPcmMaxPollFds + 1] = {};
    const int pcmFds = snd_pcm_poll_descriptors(out.pcm, fds, kAlsaPcmMaxPollFds);
    if (pcmFds <= 0) {
        GiveUp(out);
        return;
    }
    fds[pcmFds] = pollfd{out.wakeFd, POLLIN, 0};
    const snd_pcm_uframes_t period = out.periodFrames;
    const int byteCount = int(period * 2 * sizeof(float));
    snd_pcm_uframes_t left = 0; // frames of the rendered block not yet written
    snd_pcm_uframes_t queued = 0; // frames in the device when the block was rendered
    int64_t queuedAtNs = 0;
    while (!out.stopRequested.load(std::memory_order_acquire)) {
        // Under RealtimeKit's run-time limit a device that never makes us
        // wait (or a loop of errors) must not get the thread killed.
        Tarnwick::Platform::RestIfBusyTooLong();
        if (left == 0) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(out.pcm);
            if (avail < 0) {
                if (!Recover(out, avail))
                    break;
                continue;
            }
            if (snd_pcm_uframes_t(avail) < period) {
                if (!WaitForRoom(out, fds, pcmFds))
                    break;
                continue;
            }
            queuedAtNs = MonotonicNs();
            queued = out.bufferFrames - std::min(snd_pcm_uframes_t(out.bufferFrames), snd_pcm_uframes_t(avail));
            out.render(out.userdata, reinterpret_cast<uint8_t*>(out.block.data()), byteCount);
            // What the device played last before running dry is in this
            // period or the one before, depending on how much of it got out.
            const bool sounds = PeakOf(out.block.data(), out.block.size()) > kAlsaPcmHeardPeak;
            out.sounding = sounds || out.lastPeriodSounded;
            out.lastPeriodSounded = sounds;
            if (!out.floatSamples)
                ToS16(out.block.data(), out.block16.data(), out.block.size());
            left = period;
        }
        const size_t done = size_t(period - left) * 2;
        const void* data = out.floatSamples ? static_cast<const void*>(out.block.data() + done)
                                            : static_cast<const void*>(out.block16.data() + done);
        const AlsaPcmWrite write = out.write.load(std::memory_order_relaxed);
        const snd_pcm_sframes_t written = write ? write(out.pcm, data, left) : snd_pcm_writei(out.pcm, data, left);
        if (written > 0) {
            left -= std::min(left, snd_pcm_uframes_t(written));
            out.lastWriteNs = MonotonicNs();
            out.dryByNs = queuedAtNs + FramesToNs(queued + period - left);
            if (out.drySinceNs != 0) { // sound again after an underrun
                out.silentNs.fetch_add(uint64_t(std::max<int64_t>(0, out.lastWriteNs - out.drySinceNs)),
                                       std::memory_order_relaxed);
                out.drySinceNs = 0;
            }
        } else if (written == -EAGAIN || written == 0) {
            if (!WaitForRoom(out, fds, pcmFds))
                break;
        } else if (!Recover(out, written)) {
            break;
        }
    }
    if (!out.stopRequested.load(std::memory_order_acquire))
        GiveUp(out);
}

} // namespace

AlsaPcmPlayback::~AlsaPcmPlayback() { CloseAlsaPcmPlayback(*this); }

bool IsAlsaPcmPlaybackOpen(const AlsaPcmPlayback& out) { return out.pcm != nullptr; }

bool OpenAlsaPcmPlayback(AlsaPcmPlayback& out, const char* device, uint32_t periodFrames, uint32_t bufferFrames,
                         AlsaPcmRender render, void* userdata)
{
    CloseAlsaPcmPlayback(out);
    out.openError.clear();
    if (!render || !device || periodFrames == 0) {
        out.openError = snd_strerror(-EINVAL);
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    if (const int err = snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); err < 0) {
        out.openError = snd_strerror(err);
        return false;
    }
    out.pcm = pcm;
    out.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int err = out.wakeFd < 0 ? -errno : ConfigureHardware(out, periodFrames, bufferFrames);
    if (err == 0)
        err = ConfigureSoftware(out);
    if (err == 0 && snd_pcm_poll_descriptors_count(pcm) > kAlsaPcmMaxPollFds)
        err = -EINVAL;
    if (err < 0) {
        out.openError = snd_strerror(err);
        CloseAlsaPcmPlayback(out);
        return false;
    }
    out.render = render;
    out.userdata = userdata;
    out.block.assign(size_t(out.periodFrames) * 2, 0.0f);
    out.block16.assign(out.floatSamples ? 0 : out.block.size(), 0);
    out.stopRequested.store(false);
    out.failed.store(false);
    out.underruns.store(0);
    out.breaks.store(0);
    out.silentNs.store(0);
    out.drySinceNs = out.lastWriteNs = out.dryByNs = 0;
    out.sounding = out.lastPeriodSounded = false;
    return true;
}

bool RunAlsaPcmPlayback(AlsaPcmPlayback& out)
{
    if (!out.pcm || out.thread.joinable())
        return false;
    out.threadEnded.Reset();
    out.thread = std::thread([&out] { WriterLoop(out); });
    return true;
}

void CloseAlsaPcmPlayback(AlsaPcmPlayback& out)
{
    if (out.thread.joinable()) {
        out.stopRequested.store(true, std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(out.wakeFd, &one, sizeof one);
        // A writer stuck in the device keeps it: an ending goes on without it.
        if (!JoinWithinEnding(out.thread, out.threadEnded, "the piano's sound thread", 500))
            return;
    }
    if (out.pcm) {
        if (!out.failed.load(std::memory_order_acquire)) { // else closed by the thread
            snd_pcm_drop(out.pcm);
            snd_pcm_close(out.pcm);
        }
        out.pcm = nullptr;
    }
    if (out.wakeFd >= 0)
        ::close(out.wakeFd);
    out.wakeFd = -1;
    out.render = nullptr;
    out.userdata = nullptr;
    out.periodFrames = out.bufferFrames = 0;
}

std::optional<std::string> AlsaDeviceForSdlName(std::string_view sdlName)
{
    if (sdlName.empty()) {
        const char* env = std::getenv("AUDIODEV");
        return std::string(env && *env ? env : "default");
    }
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return std::nullopt;
    // The first family of names that the hints have, as SDL picks it; each
    // listed under the first line of its description, numbered when repeated.
    std::vector<std::string> labels;
    std::optional<std::string> found;
    for (const char* prefix : {"hw:", "sysdefault:", "default:"}) {
        for (void** hint = hints; *hint && !found; ++hint) {
            char* name = snd_device_name_get_hint(*hint, "NAME");
            char* desc = snd_device_name_get_hint(*hint, "DESC");
            char* ioid = snd_device_name_get_hint(*hint, "IOID");
            if (name && std::strncmp(name, prefix, std::strlen(prefix)) == 0 &&
                (!ioid || std::strcmp(ioid, "Output") == 0)) {
                std::string label = desc && *desc ? desc : name;
                label.resize(std::min(label.size(), label.find('\n')));
                const auto before = std::count(labels.begin(), labels.end(), label);
                labels.push_back(label);
                if (before > 0)
                    label += " (" + std::to_string(before + 1) + ")";
                if (label == sdlName)
                    found = std::string_view(name).starts_with("hw:") ? "plug" + std::string(name) : std::string(name);
            }
            std::free(name);
            std::free(desc);
            std::free(ioid);
        }
        if (!labels.empty())
            break;
    }
    snd_device_name_free_hint(hints);
    return found;
}
