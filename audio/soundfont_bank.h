#pragma once
// Pieces of the SoundFont bank loader that tests reach directly. The loader
// itself is LoadSoundFont in audio/soundfont_synth.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/soundfont_synth.h"

struct RiffChunk {
    char id[4] = {};   // for "RIFF" and "LIST": the form type
    uint32_t size = 0; // bytes of content left (after the form type)
    bool isList = false;
};

// Reads one chunk header; with a parent, its remaining size is charged.
bool ReadRiffChunkHeader(RiffChunk* parent, RiffChunk& chunk, SynthStream& stream);

struct SynthModulatorRecord {
    uint16_t srcOper = 0, destOper = 0;
    int16_t amount = 0;
    uint16_t amtSrcOper = 0, transOper = 0;
};
bool ReadModulatorRecord(SynthModulatorRecord& record, SynthStream& stream);

// Appends the first channel of the Ogg Vorbis stream in begin..end to
// samples; false (samples unchanged) when the stream is malformed, cannot be
// decoded, or would pass the decoded-size cap.
bool DecodeOggSampleData(const uint8_t* begin, const uint8_t* end, std::vector<float>& samples,
                         size_t minimumCapacity);

// Caps on what a bank may make us allocate, whatever its sizes claim.
inline constexpr size_t kMaxDecodedSamples = size_t(1) << 27; // 512 MiB of float
inline constexpr size_t kMaxBankRegions = size_t(1) << 18;
inline constexpr uint64_t kMaxLoaderWork = uint64_t(1) << 24; // zone generators visited

// Timecents to seconds: 0 below -11950, else 2^(tc/1200).
float TimecentsToSeconds(float timecents);
