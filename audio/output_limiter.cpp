// The piano's output limiter (see output_limiter.h).

#include "audio/output_limiter.h"

#include <algorithm>
#include <cmath>

namespace {
// This sets the release speed. The gain recovers with this time constant, about 63% of the way in
// 0.2 s.
constexpr float ReleaseSeconds = 0.2f;
} // namespace

float SoftClip(float value)
{
    const float magnitude = std::fabs(value);
    // The negated test is also true for NaN, which then turns into 0. Values up to 0.8 pass
    // unchanged.
    if (!(magnitude > kLimiterThreshold))
        return value == value ? value : 0.0f; // NaN becomes silence
    const float room = 1.0f - kLimiterThreshold;
    // For example, a magnitude of 1.0 gives 0.8 + 0.2·tanh(1) ≈ 0.952, and large inputs approach
    // 1.
    const float limited = kLimiterThreshold + room * std::tanh((magnitude - kLimiterThreshold) / room);
    return std::copysign(std::min(limited, 1.0f), value);
}

float PeakOf(const float* samples, size_t count)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

void LimitStereoBlock(OutputLimiter& limiter, float* interleaved, int32_t frameCount, float sampleRate)
{
    if (frameCount <= 0)
        return;
    const float peak = PeakOf(interleaved, size_t(frameCount) * 2);
    // For example, a peak of 1.6 at gain 1 targets 0.8/1.6 = 0.5.
    const float target = peak * limiter.gain > kLimiterThreshold ? kLimiterThreshold / peak : 1.0f;
    float start = limiter.gain;
    float end;
    if (target < start) {
        end = target; // attack: reached by the end of this block
    } else {
        // For example, 512 frames at 44100 Hz give exp(-512/8820) ≈ 0.944, so 5.6% of the gap
        // closes per block.
        const float keep = std::exp(-float(frameCount) / (ReleaseSeconds * sampleRate));
        end = target + (start - target) * keep;
        if (end > 0.999f)
            end = 1.0f; // back to the untouched path
    }
    if (start == 1.0f && end == 1.0f && peak <= kLimiterThreshold) {
        limiter.gain = 1.0f;
        return; // the common case: nothing to do
    }
    const float step = (end - start) / float(frameCount);
    float gain = start;
    for (int32_t f = 0; f < frameCount; ++f) {
        // The gain is stepped before it is used, so the last frame gets exactly end.
        gain += step;
        interleaved[2 * f] = SoftClip(interleaved[2 * f] * gain);
        interleaved[2 * f + 1] = SoftClip(interleaved[2 * f + 1] * gain);
    }
    // The stored gain stays within 0..1. A non-finite value resets it to 1.
    limiter.gain = std::isfinite(end) ? std::clamp(end, 0.0f, 1.0f) : 1.0f;
}
