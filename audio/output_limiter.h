#pragma once
// A gentle limiter for the piano's float output: the gain falls within a
// block when the block's peak would pass the threshold, and recovers over
// about a fifth of a second; a soft knee above the threshold catches what
// the falling gain leaves, so the output never leaves -1..1.
// No allocation; one state record per output.

#include <cstddef>
#include <cstdint>

struct OutputLimiter {
    float gain = 1.0f;
};

inline constexpr float kLimiterThreshold = 0.8f;

// Limits frameCount interleaved stereo frames in place.
void LimitStereoBlock(OutputLimiter& limiter, float* interleaved, int32_t frameCount, float sampleRate);
// The largest magnitude among `count` samples.
float PeakOf(const float* samples, size_t count);
// The soft knee alone: the identity up to the threshold, then a tanh curve
// that approaches full scale.
float SoftClip(float value);
