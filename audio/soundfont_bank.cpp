// SoundFont 2/3 bank loader: reads a RIFF "sfbk" stream into presets of
// ready-to-play regions and one float sample array.
//
// Index
//   [SECTION] Streams and chunk headers
//   [SECTION] Hydra records (pdta)
//   [SECTION] Sample data (sdta, Ogg decoding, relocation)
//   [SECTION] Regions: generators, combination, conversion, sample binding
//   [SECTION] LoadSoundFont
//
// A bank is untrusted input. Every declared size is checked against its
// parent before anything is read, records are read in batches so that an
// allocation never runs ahead of the bytes actually delivered, sizes are
// added in 64 bits, every index a record holds is checked before use, and
// Ogg streams are checked page by page before the decoder sees them.

#include "audio/soundfont_bank.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/ogg_pages.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

// ---------------------------------------------------------------------------
// [SECTION] Streams and chunk headers
// ---------------------------------------------------------------------------

uint32_t MemoryStreamRead(void* memoryStream, void* destination, uint32_t byteCount)
{
    auto* m = static_cast<MemoryStream*>(memoryStream);
    // Clamps the copy to the bytes left, so a request past the end returns a short count instead
    // of failing; ReadExact turns that short count into failure. Example: size 100, position 96, a
    // request of 8 copies 4 and returns 4.
    uint32_t left = m->size - m->position;
    uint32_t count = std::min(byteCount, left);
    // A zero count skips memcpy, so an exhausted stream touches no bytes.
    if (count)
        std::memcpy(destination, m->bytes + m->position, count);
    m->position += count;
    return count;
}

bool MemoryStreamSkip(void* memoryStream, uint32_t byteCount)
{
    auto* m = static_cast<MemoryStream*>(memoryStream);
    // The sum is taken in 64 bits so a huge byteCount cannot wrap past UINT32_MAX and slip under
    // size. A failed skip leaves the position unchanged, and a skip to exactly the end succeeds.
    if (uint64_t(m->position) + byteCount > m->size)
        return false;
    m->position += byteCount;
    return true;
}

SynthStream MakeMemoryStream(MemoryStream& memory)
{
    // TakeInPlace recognises a memory stream by these two function pointers, so they must stay
    // exactly MemoryStreamRead and MemoryStreamSkip. The MemoryStream must outlive the returned
    // stream.
    return SynthStream{&memory, MemoryStreamRead, MemoryStreamSkip};
}

namespace {

bool ReadExact(SynthStream& stream, void* destination, uint32_t count)
{
    // Zero-length reads succeed without calling the stream, so empty chunks need no callback
    // support.
    if (count == 0)
        return true;
    return stream.read(stream.data, destination, count) == count;
}

bool SkipBytes(SynthStream& stream, uint32_t count)
{
    // A zero skip short-circuits before the callback, like ReadExact.
    return count == 0 || stream.skip(stream.data, count);
}

// Little-endian decode: bytes 0x34, 0x12 give 0x1234. The int promotion of p[1] << 8 cannot
// overflow for one byte.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Only byte values 33 to 121 pass. It is applied to the first byte of each id so that random or
// zero bytes end the walk early.
bool IdByteValid(char c) { return uint8_t(c) >= 33 && uint8_t(c) <= 121; }
// Compares exactly four bytes, so ids need no terminator and text must have at least four
// characters.
bool IdIs(const char id[4], const char* text) { return std::memcmp(id, text, 4) == 0; }

} // namespace

bool ReadRiffChunkHeader(RiffChunk* parent, RiffChunk& chunk, SynthStream& stream)
{
    // A parent with fewer than 8 bytes left cannot hold another header.
    if (parent && parent->size < 8)
        return false;
    uint8_t header[8];
    if (!ReadExact(stream, header, 8))
        return false;
    std::memcpy(chunk.id, header, 4);
    chunk.size = Le32(header + 4);
    chunk.isList = false;
    // Any chunk, including a list, is rejected here before its size is trusted.
    if (!IdByteValid(chunk.id[0]))
        return false;
    if (parent) {
        // Child plus header must fit in what the parent has left, checked in 64 bits so a size
        // near UINT32_MAX cannot wrap.
        if (uint64_t(chunk.size) + 8 > parent->size)
            return false;
        // The parent's size then counts only the bytes left for later siblings, and the callers'
        // `size >= 8` loops depend on this. Example: parent 100 and child 20 leave the parent 72.
        parent->size -= chunk.size + 8;
    }
    bool riff = IdIs(chunk.id, "RIFF");
    // RIFF is accepted only at top level; a nested one fails the whole header.
    if (riff && parent)
        return false;
    if (riff || IdIs(chunk.id, "LIST")) {
        // The list's form type overwrites the id, so a "LIST" of type "pdta" reports "pdta". The
        // size drops by the 4 type bytes already consumed, while the parent was charged the full
        // size above.
        if (chunk.size < 4 || !ReadExact(stream, chunk.id, 4) || !IdByteValid(chunk.id[0]))
            return false;
        chunk.size -= 4;
        chunk.isList = true;
    }
    return true;
}

bool ReadModulatorRecord(SynthModulatorRecord& record, SynthStream& stream)
{
    uint8_t raw[10];
    // A modulator record is 10 bytes: source, destination, signed amount, amount source and
    // transform, all little-endian.
    if (!ReadExact(stream, raw, 10))
        return false;
    record.srcOper = Le16(raw);
    record.destOper = Le16(raw + 2);
    record.amount = int16_t(Le16(raw + 4));
    record.amtSrcOper = Le16(raw + 6);
    record.transOper = Le16(raw + 8);
    return true;
}

float TimecentsToSeconds(float timecents)
{
    // Converts by 2^(tc/1200): 0 gives 1 s, 1200 gives 2 s, -1200 gives 0.5 s. Anything below
    // -11950, including the -12000 default, becomes exactly zero.
    return timecents < -11950.0f ? 0.0f : std::pow(2.0f, timecents / 1200.0f);
}

// ---------------------------------------------------------------------------
// [SECTION] Hydra records (pdta)
// ---------------------------------------------------------------------------

namespace {

// Filled from the 38-byte "phdr" record; only the name, preset, bank and bag index are kept. The
// name need not be terminated.
struct PresetHeader {
    char name[20];
    uint16_t preset, bank, bagIndex;
};
// Start indices into the generator and modulator lists; a zone's lists end where the next bag's
// begin.
struct Bag {
    uint16_t genIndex, modIndex;
};
struct Generator {
    uint16_t oper;
    // For key and velocity ranges the low byte is the lower bound and the high byte the upper
    // bound.
    uint16_t amount; // signed, or low byte / high byte for ranges
};
struct InstrumentHeader {
    char name[20];
    uint16_t bagIndex;
};
// Filled from the 46-byte "shdr" record. BuildSamplesFromSmpl later rewrites start, end and the
// loop points as float indices into the sample array.
struct SampleHeader {
    char name[20];
    uint32_t start, end, loopStart, loopEnd, sampleRate;
    uint8_t originalPitch;
    int8_t pitchCorrection;
    uint16_t sampleLink, sampleType;
    bool empty = false; // a compressed sample without its Ogg data
};

struct Hydra {
    std::vector<PresetHeader> phdr;
    std::vector<Bag> pbag, ibag;
    std::vector<SynthModulatorRecord> pmod, imod;
    std::vector<Generator> pgen, igen;
    std::vector<InstrumentHeader> inst;
    std::vector<SampleHeader> shdr;
    // One flag per Kinds entry, in Kinds order. It is set only after that chunk was read
    // completely, and the loader rejects a bank unless all nine are set.
    bool has[9] = {};
};

// Reads count records of recordSize bytes in batches, parsing each with
// parse(bytes); the vector grows only with what the stream delivered.
template <typename T, typename Parse>
bool ReadRecords(SynthStream& stream, uint32_t chunkSize, uint32_t recordSize, std::vector<T>& out, Parse parse)
{
    // The buffer holds a batch of the largest record size (46 bytes), so recordSize must not
    // exceed 46.
    constexpr uint32_t BatchRecords = 1024;
    uint8_t buffer[BatchRecords * 46];
    // The caller has already checked that chunkSize is a whole number of records.
    uint32_t count = chunkSize / recordSize;
    // A second chunk of the same kind replaces the first one's records rather than appending.
    out.clear();
    while (count > 0) {
        uint32_t batch = std::min(count, BatchRecords);
        // Each batch is read before its records are pushed, so a chunk that claims many records
        // but ends early never allocates ahead of real bytes.
        if (!ReadExact(stream, buffer, batch * recordSize))
            return false;
        for (uint32_t i = 0; i < batch; ++i)
            out.push_back(parse(buffer + size_t(i) * recordSize));
        count -= batch;
    }
    return true;
}

// Returns false when the stream failed (the walk must stop).
bool ReadHydraChunk(SynthStream& stream, const RiffChunk& chunk, Hydra& hydra)
{
    struct Kind {
        const char* id;
        uint32_t recordSize;
    };
    // The record sizes of the nine hydra chunks; their order matches the hydra.has flags and the
    // switch below.
    static constexpr Kind Kinds[9] = {{"phdr", 38}, {"pbag", 4}, {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                                      {"ibag", 4},  {"imod", 10}, {"igen", 4}, {"shdr", 46}};
    int kind = -1;
    for (int i = 0; i < 9; ++i)
        if (!chunk.isList && IdIs(chunk.id, Kinds[i].id) && chunk.size % Kinds[i].recordSize == 0)
            kind = i;
    if (kind < 0)
        return SkipBytes(stream, chunk.size);

    uint32_t size = chunk.size;
    uint32_t rs = Kinds[kind].recordSize;
    bool ok = false;
    auto parseBag = [](const uint8_t* p) { return Bag{Le16(p), Le16(p + 2)}; };
    auto parseGen = [](const uint8_t* p) { return Generator{Le16(p), Le16(p + 2)}; };
    auto parseMod = [](const uint8_t* p) {
        return SynthModulatorRecord{Le16(p), Le16(p + 2), int16_t(Le16(p + 4)), Le16(p + 6), Le16(p + 8)};
    };
    switch (kind) {
    case 0:
        // Offsets 20, 22 and 24 of the record; the trailing 12 bytes are not read.
        ok = ReadRecords(stream, size, rs, hydra.phdr, [](const uint8_t* p) {
            PresetHeader h;
            std::memcpy(h.name, p, 20);
            h.preset = Le16(p + 20);
            h.bank = Le16(p + 22);
            h.bagIndex = Le16(p + 24);
            return h;
        });
        break;
    case 1: ok = ReadRecords(stream, size, rs, hydra.pbag, parseBag); break;
    case 2: ok = ReadRecords(stream, size, rs, hydra.pmod, parseMod); break;
    case 3: ok = ReadRecords(stream, size, rs, hydra.pgen, parseGen); break;
    case 4:
        ok = ReadRecords(stream, size, rs, hydra.inst, [](const uint8_t* p) {
            InstrumentHeader h;
            std::memcpy(h.name, p, 20);
            h.bagIndex = Le16(p + 20);
            return h;
        });
        break;
    case 5: ok = ReadRecords(stream, size, rs, hydra.ibag, parseBag); break;
    case 6: ok = ReadRecords(stream, size, rs, hydra.imod, parseMod); break;
    case 7: ok = ReadRecords(stream, size, rs, hydra.igen, parseGen); break;
    case 8:
        // Every field of the 46-byte record is read here.
        ok = ReadRecords(stream, size, rs, hydra.shdr, [](const uint8_t* p) {
            SampleHeader h;
            std::memcpy(h.name, p, 20);
            h.start = Le32(p + 20);
            h.end = Le32(p + 24);
            h.loopStart = Le32(p + 28);
            h.loopEnd = Le32(p + 32);
            h.sampleRate = Le32(p + 36);
            h.originalPitch = p[40];
            h.pitchCorrection = int8_t(p[41]);
            h.sampleLink = Le16(p + 42);
            h.sampleType = Le16(p + 44);
            return h;
        });
        break;
    }
    if (ok)
        hydra.has[kind] = true;
    // False only when the stream failed, which includes a failed skip of an unknown chunk.
    return ok;
}

// ---------------------------------------------------------------------------
// [SECTION] Sample data (sdta, Ogg decoding, relocation)
// ---------------------------------------------------------------------------

// Reads a chunk whole, in pieces, so a size that lies costs no more memory
// than the bytes that are really there.
bool ReadChunkBytes(SynthStream& stream, uint32_t size, std::vector<uint8_t>& out)
{
    // Pieces of 1 MiB: each is allocated just before it is read, so a truncated stream costs at
    // most one piece beyond the real data. On failure, out keeps what was read.
    constexpr uint32_t Piece = 1u << 20;
    out.clear();
    uint32_t left = size;
    while (left > 0) {
        uint32_t n = std::min(left, Piece);
        size_t old = out.size();
        out.resize(old + n);
        if (!ReadExact(stream, out.data() + old, n))
            return false;
        left -= n;
    }
    return true;
}

struct SampleData {
    // Left empty when the bytes are used in place from a memory stream.
    std::vector<uint8_t> owned; // "smpl" bytes read from a stream
    const uint8_t* raw = nullptr; // "smpl" bytes: owned, or in place in a memory stream
    size_t rawSize = 0;
    std::vector<float> decoded; // "smpo" samples
    bool present = false;
    // Set by "smpo": the whole bank is one decoded stream, and headers are used without
    // relocation.
    bool single = false; // one Ogg stream for the whole bank
};

// A memory stream's next count bytes in place (skipped over), or null for
// any other stream: a bank in memory is not copied before conversion.
const uint8_t* TakeInPlace(SynthStream& stream, uint32_t count)
{
    // Any stream other than a memory stream has to be copied by the caller.
    if (stream.read != MemoryStreamRead || stream.skip != MemoryStreamSkip)
        return nullptr;
    auto* m = static_cast<MemoryStream*>(stream.data);
    const uint8_t* at = m->bytes + m->position;
    // The skip's bounds check guarantees all count bytes lie inside the buffer. The pointer stays
    // valid only while the caller's bank bytes live.
    return MemoryStreamSkip(m, count) ? at : nullptr;
}

// The float count of a bank whose samples are all 16-bit PCM: the
// relocation below then writes every index from 0 up to the largest range
// end, so the array can be sized once, exactly.
uint64_t PcmSampleCount(const std::vector<SampleHeader>& headers, uint64_t chunkSamples)
{
    // c is the running maximum end. The last header (the list's terminator), an end past the
    // chunk, or an end below the running maximum all widen the count to the whole chunk. Example:
    // with chunkSamples 1000 and headers ending at 300, 600 and a terminator, the count is 1000.
    uint64_t c = 0;
    for (size_t hi = 0; hi < headers.size(); ++hi) {
        const SampleHeader& h = headers[hi];
        uint64_t to = std::max(h.end, h.loopEnd);
        if (hi + 1 == headers.size() || to > chunkSamples || to < c)
            to = chunkSamples;
        c = std::max(c, to);
    }
    return c;
}

uint32_t ClampToU32(int64_t v)
{
    return uint32_t(std::clamp<int64_t>(v, 0, int64_t(UINT32_MAX)));
}

// Converts "smpl" into floats, decoding Ogg samples and moving every header
// to where its data lands in the float array.
bool BuildSamplesFromSmpl(const uint8_t* raw, size_t rawSize, std::vector<SampleHeader>& headers,
                          std::vector<float>& out)
{
    const uint64_t chunkBytes = rawSize;
    const uint64_t chunkSamples = chunkBytes / 2;
    // Index i is the i-th 16-bit sample; dividing by 32767 maps 32767 to 1.0.
    auto pcm = [&](uint64_t index) { return float(int16_t(Le16(raw + index * 2)) / 32767.0); };
    out.clear();
    bool anyCompressed = false;
    // Any header with a bit of 0x30 set in its type is treated as Ogg-compressed.
    for (const SampleHeader& h : headers)
        anyCompressed = anyCompressed || (h.sampleType & 0x30) != 0;
    // With no compressed sample, float index equals sample index, so headers stay as they are and
    // one sized array is filled.
    if (!anyCompressed) {
        const uint64_t count = PcmSampleCount(headers, chunkSamples);
        out.resize(size_t(count));
        for (uint64_t i = 0; i < count; ++i)
            out[i] = pcm(i);
        return true;
    }
    // Decoded sizes are known only after decoding: start from a guess.
    size_t initialCapacity = chunkBytes <= (1u << 20) ? 65536 : size_t(chunkBytes & ~uint64_t((1u << 20) - 1));
    out.reserve(std::min(initialCapacity, kMaxDecodedSamples));

    // c is the end of the floats written so far. compressed turns true once any Ogg sample was
    // decoded, and from then on PCM samples are appended and moved instead of kept in place.
    uint64_t c = 0;
    bool compressed = false;
    for (size_t hi = 0; hi < headers.size(); ++hi) {
        SampleHeader& h = headers[hi];
        bool last = hi + 1 == headers.size();
        if (h.sampleType & 0x30) {
            // For compressed headers start and end are byte offsets into "smpl"; end is clipped to
            // the chunk. A start past the chunk then fails the length test below.
            uint64_t start = h.start, end = std::min<uint64_t>(h.end, chunkBytes);
            if (end >= start + 4 && std::memcmp(raw + start, "OggS", 4) == 0) {
                uint64_t oldC = out.size();
                // Decoded floats are appended, and the header is moved onto them. The loop points
                // are taken as offsets from the sample's own start. Example: with oldC 5000, 3000
                // decoded floats and loopStart 100, the header becomes 5000..8000 with its loop
                // starting at 5100.
                if (!DecodeOggSampleData(raw + start, raw + end, out, 65536))
                    return false;
                c = out.size();
                h.start = ClampToU32(int64_t(oldC));
                h.end = ClampToU32(int64_t(c));
                h.loopStart = ClampToU32(int64_t(h.loopStart) + int64_t(oldC));
                h.loopEnd = ClampToU32(int64_t(h.loopEnd) + int64_t(oldC));
                compressed = true;
            } else {
                // Without Ogg data the header is zeroed and marked empty, so FinishRegion gives
                // its regions no sound.
                h.start = h.end = h.loopStart = h.loopEnd = 0;
                h.empty = true;
            }
            continue;
        }
        // 16-bit PCM.
        uint64_t from = compressed ? h.start : c;
        uint64_t to = std::max(h.end, h.loopEnd);
        // The same range rules as PcmSampleCount.
        if (last || to > chunkSamples || to < from)
            to = chunkSamples;
        if (from > to)
            from = to;
        uint64_t count = to - from;
        if (!compressed) {
            // Bounded by the chunk's own bytes.
            if (to > out.size())
                out.resize(to, 0.0f);
            for (uint64_t i = from; i < to; ++i)
                out[i] = pcm(i);
            c = std::max(c, to);
        } else {
            // After Ogg data, a PCM sample is copied to the end and its header shifted by d.
            // Example: with c 8000 and a header at 2000..2500, d is 6000, so the header becomes
            // 8000..8500.
            int64_t d = int64_t(c) - int64_t(h.start);
            h.start = ClampToU32(int64_t(c));
            h.end = ClampToU32(int64_t(h.end) + d);
            h.loopStart = ClampToU32(int64_t(h.loopStart) + d);
            h.loopEnd = ClampToU32(int64_t(h.loopEnd) + d);
            // Each header may copy up to the whole chunk again: cap the total.
            if (c + count > kMaxDecodedSamples)
                return false;
            out.resize(c + count);
            for (uint64_t i = 0; i < count; ++i)
                out[c + i] = pcm(from + i);
            c += count;
        }
    }
    // Trims any reserve left over from the guess.
    out.resize(c);
    out.shrink_to_fit();
    return true;
}

bool ReadSampleList(SynthStream& stream, RiffChunk& list, SampleData& data)
{
    RiffChunk chunk;
    // Chunks are read while the list still has room for a header; each header read shrinks
    // list.size.
    while (list.size >= 8) {
        if (!ReadRiffChunkHeader(&list, chunk, stream))
            return false;
        bool smpl = IdIs(chunk.id, "smpl"), smpo = IdIs(chunk.id, "smpo");
        // Only the first "smpl" or "smpo" of at least 2 bytes is used; any later one is skipped.
        if (!chunk.isList && (smpl || smpo) && chunk.size >= 2 && !data.present) {
            const uint8_t* bytes = TakeInPlace(stream, chunk.size);
            if (!bytes) {
                if (!ReadChunkBytes(stream, chunk.size, data.owned))
                    return false;
                bytes = data.owned.data();
            }
            // "smpl" is kept raw for BuildSamplesFromSmpl, which needs the sample headers that may
            // come later in the file.
            if (smpl) {
                data.raw = bytes;
                data.rawSize = chunk.size;
            } else {
                data.decoded.clear();
                // "smpo" is decoded at once as one stream, and its copied bytes are freed right
                // after.
                if (!DecodeOggSampleData(bytes, bytes + chunk.size, data.decoded, 65536))
                    return false;
                data.owned = {};
                data.decoded.shrink_to_fit();
                data.single = true;
            }
            data.present = true;
        } else if (!SkipBytes(stream, chunk.size)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool DecodeOggSampleData(const uint8_t* begin, const uint8_t* end, std::vector<float>& samples,
                         size_t minimumCapacity)
{
    // A null start or a reversed range is rejected before any decoding.
    if (!begin || end < begin)
        return false;
    size_t size = size_t(end - begin);
    // stb_vorbis takes an int length, and the page check runs before the decoder sees any byte.
    if (size > size_t(INT_MAX) || !IsWellFormedOggStream(begin, size))
        return false;
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(begin, int(size), &error, nullptr);
    if (!vorbis)
        return false;
    // On failure the vector is cut back to this length, so samples appended by earlier calls
    // survive.
    const size_t oldSize = samples.size();
    bool ok = true;
    try {
        // The minimum is reserved only for a vector that has never allocated, leaving an existing
        // reserve untouched.
        if (samples.capacity() == 0)
            samples.reserve(std::min(minimumCapacity, kMaxDecodedSamples));
        for (;;) {
            int channels = 0;
            float** outputs = nullptr;
            int frames = stb_vorbis_get_frame_float(vorbis, &channels, &outputs);
            // Zero or negative frames end the stream.
            if (frames <= 0)
                break;
            if (channels < 1 || !outputs || !outputs[0]) {
                ok = false;
                break;
            }
            // The total cap covers everything in the vector, including samples from earlier calls.
            size_t need = samples.size() + size_t(frames);
            if (need > kMaxDecodedSamples) {
                ok = false;
                break;
            }
            if (need > samples.capacity()) {
                size_t capacity = samples.capacity();
                // Capacity doubles up to 1 Mi floats and then grows in 1 Mi steps. Example: 65536
                // needing 70000 becomes 131072.
                while (capacity < need)
                    capacity += std::min<size_t>(capacity, size_t(1) << 20);
                samples.reserve(std::min(capacity, kMaxDecodedSamples));
            }
            // A decoder fault must not put NaN or infinities into the voices.
            for (int i = 0; i < frames; ++i) {
                // Only channel 0 is kept; other channels are dropped.
                float v = outputs[0][i];
                samples.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f);
            }
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure while decoding becomes a plain false after the rollback below.
        ok = false;
    }
    // The decoder is closed on every path after a successful open.
    stb_vorbis_close(vorbis);
    if (!ok)
        samples.resize(oldSize);
    return ok;
}

// ---------------------------------------------------------------------------
// [SECTION] Regions: generators, combination, conversion, sample binding
// ---------------------------------------------------------------------------

namespace {

// Only the generator numbers listed here are applied; any other number falls to the default case
// and is ignored.
enum GeneratorNumber : uint16_t {
    GenStartAddrsOffset = 0, GenEndAddrsOffset = 1, GenStartloopAddrsOffset = 2, GenEndloopAddrsOffset = 3,
    GenStartAddrsCoarseOffset = 4, GenModLfoToPitch = 5, GenVibLfoToPitch = 6, GenModEnvToPitch = 7,
    GenInitialFilterFc = 8, GenInitialFilterQ = 9, GenModLfoToFilterFc = 10, GenModEnvToFilterFc = 11,
    GenEndAddrsCoarseOffset = 12, GenModLfoToVolume = 13, GenPan = 17, GenDelayModLfo = 21,
    GenFreqModLfo = 22, GenDelayVibLfo = 23, GenFreqVibLfo = 24, GenDelayModEnv = 25, GenAttackModEnv = 26,
    GenHoldModEnv = 27, GenDecayModEnv = 28, GenSustainModEnv = 29, GenReleaseModEnv = 30,
    GenKeynumToModEnvHold = 31, GenKeynumToModEnvDecay = 32, GenDelayVolEnv = 33, GenAttackVolEnv = 34,
    GenHoldVolEnv = 35, GenDecayVolEnv = 36, GenSustainVolEnv = 37, GenReleaseVolEnv = 38,
    GenKeynumToVolEnvHold = 39, GenKeynumToVolEnvDecay = 40, GenInstrument = 41, GenKeyRange = 43,
    GenVelRange = 44, GenStartloopAddrsCoarseOffset = 45, GenInitialAttenuation = 48,
    GenEndloopAddrsCoarseOffset = 50, GenCoarseTune = 51, GenFineTune = 52, GenSampleId = 53,
    GenSampleModes = 54, GenScaleTuning = 56, GenExclusiveClass = 57, GenOverridingRootKey = 58,
};

// A region while it is built: sample addresses are signed 64-bit offsets
// until they are bound to a sample header.
struct Zone {
    SynthRegion r;
    int64_t offset = 0, end = 0, loopStart = 0, loopEnd = 0;
    // Inherited from a global zone and ORed over both the instrument and the preset zone in
    // FinishRegion.
    bool statesVelocityToCutoff = false; // a modulator of the zone replaces the default one
};

// Whether zone j's modulators include one from note-on velocity to the
// filter cutoff. Such a modulator replaces SoundFont's default one; as bank
// modulators are not applied, the cutoff then does not follow velocity
// (banks use this to switch the default off).
bool StatesVelocityToCutoff(const std::vector<Bag>& bags, const std::vector<SynthModulatorRecord>& mods, size_t j)
{
    // The last bag only closes the list and has no zone of its own.
    if (j + 1 >= bags.size())
        return false;
    const size_t begin = std::min<size_t>(bags[j].modIndex, mods.size());
    const size_t end = std::min<size_t>(bags[j + 1].modIndex, mods.size());
    for (size_t m = begin; m < end; ++m)
        if ((mods[m].srcOper & 0xFF) == 2 && mods[m].destOper == 8)
            return true;
    return false;
}

Zone AbsoluteTemplate()
{
    Zone z;
    for (SynthEnvelopeParams* e : {&z.r.ampEnv, &z.r.modEnv}) {
        *e = SynthEnvelopeParams{};
        // Instrument values are absolute. All five times start at -12000 timecents, which
        // TimecentsToSeconds turns into zero seconds.
        e->delay = e->attack = e->hold = e->decay = e->release = -12000;
    }
    return z;
}

Zone RelativeTemplate()
{
    Zone z;
    // Preset values are added onto instrument values in FinishRegion, so the summed fields start
    // at zero and leave the instrument's value unchanged.
    z.r = SynthRegion{};
    z.r.pitchKeycenter = 60;
    z.r.pitchKeytrack = 0;
    z.r.initialFilterFc = 0;
    z.r.delayModLfo = 0;
    z.r.delayVibLfo = 0;
    return z;
}

void ApplyGenerator(Zone& z, const Generator& g)
{
    // Amounts are signed 16-bit, except that ranges, sample modes and the exclusive class use the
    // raw unsigned bits.
    const int32_t amount = int16_t(g.amount);
    const float f = float(amount);
    SynthRegion& r = z.r;
    switch (g.oper) {
    // Address offsets accumulate while every other generator overwrites, so a repeated offset
    // generator adds up.
    case GenStartAddrsOffset: z.offset += amount; break;
    case GenEndAddrsOffset: z.end += amount; break;
    case GenStartloopAddrsOffset: z.loopStart += amount; break;
    case GenEndloopAddrsOffset: z.loopEnd += amount; break;
    // Coarse offsets count in units of 32768 samples and add to the fine ones in 64 bits. Example:
    // coarse 2 with fine 10 gives 65546.
    case GenStartAddrsCoarseOffset: z.offset += int64_t(amount) * 32768; break;
    case GenEndAddrsCoarseOffset: z.end += int64_t(amount) * 32768; break;
    case GenStartloopAddrsCoarseOffset: z.loopStart += int64_t(amount) * 32768; break;
    case GenEndloopAddrsCoarseOffset: z.loopEnd += int64_t(amount) * 32768; break;
    case GenModLfoToPitch: r.modLfoToPitch = amount; break;
    case GenVibLfoToPitch: r.vibLfoToPitch = amount; break;
    case GenModEnvToPitch: r.modEnvToPitch = amount; break;
    case GenInitialFilterFc: r.initialFilterFc = amount; break;
    case GenInitialFilterQ: r.initialFilterQ = amount; break;
    case GenModLfoToFilterFc: r.modLfoToFilterFc = amount; break;
    case GenModEnvToFilterFc: r.modEnvToFilterFc = amount; break;
    case GenModLfoToVolume: r.modLfoToVolume = amount; break;
    // Pan stays in raw units here; FinishRegion scales the sum by 0.001.
    case GenPan: r.pan = f; break;
    case GenDelayModLfo: r.delayModLfo = f; break;
    case GenFreqModLfo: r.freqModLfo = amount; break;
    case GenDelayVibLfo: r.delayVibLfo = f; break;
    case GenFreqVibLfo: r.freqVibLfo = amount; break;
    case GenDelayModEnv: r.modEnv.delay = f; break;
    case GenAttackModEnv: r.modEnv.attack = f; break;
    case GenHoldModEnv: r.modEnv.hold = f; break;
    case GenDecayModEnv: r.modEnv.decay = f; break;
    case GenSustainModEnv: r.modEnv.sustain = f; break;
    case GenReleaseModEnv: r.modEnv.release = f; break;
    case GenKeynumToModEnvHold: r.modEnv.keynumToHold = f; break;
    case GenKeynumToModEnvDecay: r.modEnv.keynumToDecay = f; break;
    case GenDelayVolEnv: r.ampEnv.delay = f; break;
    case GenAttackVolEnv: r.ampEnv.attack = f; break;
    case GenHoldVolEnv: r.ampEnv.hold = f; break;
    case GenDecayVolEnv: r.ampEnv.decay = f; break;
    case GenSustainVolEnv: r.ampEnv.sustain = f; break;
    case GenReleaseVolEnv: r.ampEnv.release = f; break;
    case GenKeynumToVolEnvHold: r.ampEnv.keynumToHold = f; break;
    case GenKeynumToVolEnvDecay: r.ampEnv.keynumToDecay = f; break;
    case GenKeyRange: r.loKey = uint8_t(g.amount & 0xFF); r.hiKey = uint8_t(g.amount >> 8); break;
    case GenVelRange: r.loVel = uint8_t(g.amount & 0xFF); r.hiVel = uint8_t(g.amount >> 8); break;
    case GenInitialAttenuation: r.attenuation = f; break;
    case GenCoarseTune: r.transpose = amount; break;
    case GenFineTune: r.tune = amount; break;
    case GenSampleModes: {
        int mode = g.amount & 3;
        // Mode 1 maps to loop mode 1 and mode 3 to 2; modes 0 and 2 map to 0.
        r.loopMode = mode == 3 ? 2 : mode == 1 ? 1 : 0;
        break;
    }
    case GenScaleTuning: r.pitchKeytrack = amount; break;
    case GenExclusiveClass: r.exclusiveClass = g.amount; break;
    // A value of -1 is replaced by the sample's original pitch in FinishRegion.
    case GenOverridingRootKey: r.pitchKeycenter = amount; break;
    default: break; // ignored rows, and numbers past 58
    }
}

bool RangesOverlap(const SynthRegion& inst, const SynthRegion& preset)
{
    // Both ranges are inclusive, so regions that share only one key or one velocity still overlap.
    return inst.hiKey >= preset.loKey && inst.loKey <= preset.hiKey && inst.hiVel >= preset.loVel &&
           inst.loVel <= preset.hiVel;
}

template <typename T>
T ClampSum(T a, T b, T lo, T hi)
{
    return std::clamp<T>(a + b, lo, hi);
}

void CombineEnvelope(SynthEnvelopeParams& e, const SynthEnvelopeParams& p, float sustainMax)
{
    // The instrument and preset values are summed and then clamped; sustainMax differs between the
    // envelopes, 1000 for the modulation envelope and 1440 for the volume envelope.
    e.delay = ClampSum(e.delay, p.delay, -12000.0f, 5000.0f);
    e.attack = ClampSum(e.attack, p.attack, -12000.0f, 8000.0f);
    e.hold = ClampSum(e.hold, p.hold, -12000.0f, 5000.0f);
    e.decay = ClampSum(e.decay, p.decay, -12000.0f, 8000.0f);
    e.sustain = ClampSum(e.sustain, p.sustain, 0.0f, sustainMax);
    e.release = ClampSum(e.release, p.release, -12000.0f, 8000.0f);
    e.keynumToHold = ClampSum(e.keynumToHold, p.keynumToHold, -1200.0f, 1200.0f);
    e.keynumToDecay = ClampSum(e.keynumToDecay, p.keynumToDecay, -1200.0f, 1200.0f);
}

void ConvertEnvelopeTimes(SynthEnvelopeParams& e)
{
    // Hold and decay stay in timecents when their keynum scaling is nonzero; the other times
    // become seconds.
    e.delay = TimecentsToSeconds(e.delay);
    e.attack = TimecentsToSeconds(e.attack);
    e.release = TimecentsToSeconds(e.release);
    if (e.keynumToHold == 0)
        e.hold = TimecentsToSeconds(e.hold);
    if (e.keynumToDecay == 0)
        e.decay = TimecentsToSeconds(e.decay);
}

// Steps 4 to 6 of a region: combine with the preset zone, convert units,
// bind to the sample header and clamp every address to the sample array.
SynthRegion FinishRegion(Zone z, const Zone& p, const SampleHeader& h, uint64_t sampleCount)
{
    SynthRegion& r = z.r;
    const SynthRegion& pr = p.r;
    auto clampI = [](int32_t a, int32_t b, int32_t lo, int32_t hi) { return std::clamp(a + b, lo, hi); };
    // Preset address offsets are added unclamped here; clamping happens once the sample header is
    // bound.
    z.offset += p.offset;
    z.end += p.end;
    z.loopStart += p.loopStart;
    z.loopEnd += p.loopEnd;
    r.modLfoToPitch = clampI(r.modLfoToPitch, pr.modLfoToPitch, -12000, 12000);
    r.vibLfoToPitch = clampI(r.vibLfoToPitch, pr.vibLfoToPitch, -12000, 12000);
    r.modEnvToPitch = clampI(r.modEnvToPitch, pr.modEnvToPitch, -12000, 12000);
    r.modLfoToFilterFc = clampI(r.modLfoToFilterFc, pr.modLfoToFilterFc, -12000, 12000);
    r.modEnvToFilterFc = clampI(r.modEnvToFilterFc, pr.modEnvToFilterFc, -12000, 12000);
    // The filter cutoff is clamped to 1500..13500 after summing.
    r.initialFilterFc = clampI(r.initialFilterFc, pr.initialFilterFc, 1500, 13500);
    r.initialFilterQ = clampI(r.initialFilterQ, pr.initialFilterQ, 0, 960);
    r.modLfoToVolume = clampI(r.modLfoToVolume, pr.modLfoToVolume, -960, 960);
    // Pan sums are in 0.1 % units: 250 becomes 0.25, clamped to ±0.5.
    r.pan = std::clamp((r.pan + pr.pan) * 0.001f, -0.5f, 0.5f);
    r.delayModLfo = ClampSum(r.delayModLfo, pr.delayModLfo, -12000.0f, 5000.0f);
    r.delayVibLfo = ClampSum(r.delayVibLfo, pr.delayVibLfo, -12000.0f, 5000.0f);
    r.freqModLfo = clampI(r.freqModLfo, pr.freqModLfo, -16000, 4500);
    r.freqVibLfo = clampI(r.freqVibLfo, pr.freqVibLfo, -16000, 4500);
    CombineEnvelope(r.modEnv, pr.modEnv, 1000.0f);
    CombineEnvelope(r.ampEnv, pr.ampEnv, 1440.0f);
    // Banks are voiced on E-mu hardware, which applies 0.4 of the stated
    // attenuation; read the way other SoundFont players read them.
    r.attenuation = std::clamp(r.attenuation + pr.attenuation, 0.0f, 1440.0f) * 0.04f;
    // -2400 applies unless either zone states its own velocity-to-cutoff modulator, in which case
    // it is 0.
    r.velocityToFilterFc = (z.statesVelocityToCutoff || p.statesVelocityToCutoff) ? 0 : -2400;
    r.transpose += pr.transpose;
    r.tune += pr.tune;
    r.pitchKeytrack += pr.pitchKeytrack;

    ConvertEnvelopeTimes(r.ampEnv);
    ConvertEnvelopeTimes(r.modEnv);
    float cb = r.ampEnv.sustain;
    // Sustain is centibels of attenuation turned into a gain of 10^(-cb/200): 200 cB gives 0.1,
    // and 1000 cB or more gives silence.
    r.ampEnv.sustain = (cb < 0 || -cb / 10.0f <= -100.0f) ? 0.0f : std::pow(10.0f, (-cb / 10.0f) * 0.05f);
    // The modulation sustain is in 0.1 % units: 300 gives a level of 0.7.
    r.modEnv.sustain = r.modEnv.sustain < 0 ? 0.0f : 1.0f - r.modEnv.sustain / 1000.0f;
    r.delayModLfo = TimecentsToSeconds(r.delayModLfo);
    r.delayVibLfo = TimecentsToSeconds(r.delayVibLfo);

    const int64_t n = int64_t(sampleCount);
    int64_t offset = z.offset + h.start;
    int64_t end = z.end + h.end;
    // A computed end of 0 or at or past the array becomes the array's end; otherwise it is made
    // exclusive by adding one. Example: header end 8500 with no zone offset gives 8501 when the
    // array is longer.
    end = (end == 0 || end >= n) ? n : end + 1;
    int64_t loopStart = z.loopStart + h.loopStart;
    // The loop end drops by one when the header states one. Example: 8400 becomes 8399, capped at
    // the array length.
    int64_t loopEnd = std::min<int64_t>(n, z.loopEnd + h.loopEnd - (h.loopEnd != 0 ? 1 : 0));
    if (h.empty)
        offset = end = loopStart = loopEnd = 0; // plays nothing, not the whole array
    // Every address is clamped into [0, n], so no region can read outside the sample array
    // whatever the offsets summed to.
    r.offset = uint32_t(std::clamp<int64_t>(offset, 0, n));
    r.end = uint32_t(std::clamp<int64_t>(end, 0, n));
    r.loopStart = uint32_t(std::clamp<int64_t>(loopStart, 0, n));
    r.loopEnd = uint32_t(std::clamp<int64_t>(loopEnd, 0, n));
    if (r.pitchKeycenter == -1)
        r.pitchKeycenter = h.originalPitch;
    // The sample's pitch correction in cents is added after the zone tuning.
    r.tune += h.pitchCorrection;
    r.sampleRate = h.sampleRate;
    return r;
}

// Zones j of a bag list: bag j's generators run to bag j + 1's, so the last
// bag only closes the list. Returns the clamped generator range.
bool ZoneGenerators(const std::vector<Bag>& bags, size_t gens, size_t j, size_t& begin, size_t& end)
{
    // The indices are clamped to the generator count; an inverted pair returns false and the zone
    // is skipped.
    if (j + 1 >= bags.size())
        return false;
    begin = std::min<size_t>(bags[j].genIndex, gens);
    end = std::min<size_t>(bags[j + 1].genIndex, gens);
    return begin <= end;
}

void BagRange(size_t first, size_t next, size_t bagCount, size_t& begin, size_t& end)
{
    begin = std::min(first, bagCount);
    // An inverted pair gives an empty range. Example: first 5 with next 3 gives [5, 5).
    end = std::max(begin, std::min(next, bagCount));
}

// Instrument index of a zone's 41 generator when it names a valid one.
bool ValidInstrument(const Hydra& hy, uint16_t amount) { return size_t(amount) + 1 < hy.inst.size(); }

// Counting pass: an upper bound of the regions a preset builds.
uint64_t CountPresetRegions(const Hydra& hy, size_t bagBegin, size_t bagEnd, uint64_t& work)
{
    uint64_t count = 0;
    for (size_t pb = bagBegin; pb < bagEnd; ++pb) {
        size_t gb, ge;
        // This pass mirrors BuildPresetRegions but tracks only key and velocity ranges, counting
        // the sample generators whose ranges meet the preset zone's.
        if (!ZoneGenerators(hy.pbag, hy.pgen.size(), pb, gb, ge))
            continue;
        // Once work exceeds the limit the count stops early; BuildPresets then rejects the bank.
        if (work > kMaxLoaderWork)
            return count;
        SynthRegion pr;
        work += ge - gb;
        for (size_t g = gb; g < ge; ++g) {
            const Generator& gen = hy.pgen[g];
            if (gen.oper == GenKeyRange) { pr.loKey = gen.amount & 0xFF; pr.hiKey = gen.amount >> 8; }
            else if (gen.oper == GenVelRange) { pr.loVel = gen.amount & 0xFF; pr.hiVel = gen.amount >> 8; }
            else if (gen.oper == GenInstrument) {
                if (!ValidInstrument(hy, gen.amount))
                    break;
                size_t ib, ie;
                BagRange(hy.inst[gen.amount].bagIndex, hy.inst[gen.amount + 1].bagIndex, hy.ibag.size(), ib, ie);
                for (size_t zb = ib; zb < ie; ++zb) {
                    size_t igb, ige;
                    if (!ZoneGenerators(hy.ibag, hy.igen.size(), zb, igb, ige))
                        continue;
                    SynthRegion ir;
                    // The one added per instrument zone charges zones that have no generators as
                    // well, so repeating empty zones still costs work.
                    work += ige - igb + 1;
                    for (size_t k = igb; k < ige; ++k) {
                        const Generator& ig = hy.igen[k];
                        if (ig.oper == GenKeyRange) { ir.loKey = ig.amount & 0xFF; ir.hiKey = ig.amount >> 8; }
                        else if (ig.oper == GenVelRange) { ir.loVel = ig.amount & 0xFF; ir.hiVel = ig.amount >> 8; }
                        else if (ig.oper == GenSampleId && RangesOverlap(ir, pr)) ++count;
                    }
                }
                // Only the first instrument reference of a preset zone counts, as in
                // BuildPresetRegions.
                break;
            }
        }
    }
    return count;
}

void BuildInstrumentRegions(const Hydra& hy, const Zone& presetZone, uint16_t instrument, uint64_t sampleCount,
                            std::vector<SynthRegion>& regions)
{
    size_t ib, ie;
    // The caller has checked with ValidInstrument that instrument + 1 exists.
    BagRange(hy.inst[instrument].bagIndex, hy.inst[size_t(instrument) + 1].bagIndex, hy.ibag.size(), ib, ie);
    Zone global = AbsoluteTemplate();
    for (size_t zb = ib; zb < ie; ++zb) {
        size_t gb, ge;
        if (!ZoneGenerators(hy.ibag, hy.igen.size(), zb, gb, ge))
            continue;
        Zone z = global;
        // The modulator flag is inherited from the instrument's global zone as well as stated by
        // this zone.
        z.statesVelocityToCutoff = z.statesVelocityToCutoff || StatesVelocityToCutoff(hy.ibag, hy.imod, zb);
        bool namedSample = false;
        for (size_t k = gb; k < ge; ++k) {
            const Generator& g = hy.igen[k];
            if (g.oper != GenSampleId) {
                ApplyGenerator(z, g);
                continue;
            }
            namedSample = true;
            // A bad sample index or ranges that do not meet skip only this reference; later
            // generators still change z, and later sample references can still add regions.
            if (g.amount >= hy.shdr.size() || !RangesOverlap(z.r, presetZone.r))
                continue;
            Zone cut = z;
            // The region covers the intersection of the instrument zone's and the preset zone's
            // key and velocity ranges.
            cut.r.loKey = std::max(z.r.loKey, presetZone.r.loKey);
            cut.r.hiKey = std::min(z.r.hiKey, presetZone.r.hiKey);
            cut.r.loVel = std::max(z.r.loVel, presetZone.r.loVel);
            cut.r.hiVel = std::min(z.r.hiVel, presetZone.r.hiVel);
            // Regions stop being added once the reserve from the counting pass is full, so the
            // count also caps what is built.
            if (regions.size() < regions.capacity())
                regions.push_back(FinishRegion(cut, presetZone, hy.shdr[g.amount], sampleCount));
        }
        // A leading zone without a sample holds the instrument's defaults.
        if (zb == ib && !namedSample)
            global = z;
    }
}

bool BuildPresetRegions(const Hydra& hy, size_t bagBegin, size_t bagEnd, uint64_t sampleCount,
                        std::vector<SynthRegion>& regions)
{
    Zone global = RelativeTemplate();
    for (size_t pb = bagBegin; pb < bagEnd; ++pb) {
        size_t gb, ge;
        if (!ZoneGenerators(hy.pbag, hy.pgen.size(), pb, gb, ge))
            continue;
        Zone z = global;
        z.statesVelocityToCutoff = z.statesVelocityToCutoff || StatesVelocityToCutoff(hy.pbag, hy.pmod, pb);
        bool namedInstrument = false;
        for (size_t g = gb; g < ge; ++g) {
            const Generator& gen = hy.pgen[g];
            if (gen.oper != GenInstrument) {
                ApplyGenerator(z, gen);
                continue;
            }
            namedInstrument = true;
            // An invalid instrument reference builds nothing, but still ends the zone.
            if (ValidInstrument(hy, gen.amount))
                BuildInstrumentRegions(hy, z, gen.amount, sampleCount, regions);
            break; // generators after the instrument reference do not apply
        }
        // Only the first preset zone without an instrument becomes the preset's global zone.
        if (pb == bagBegin && !namedInstrument)
            global = z;
    }
    return true;
}

bool BuildPresets(const Hydra& hy, uint64_t sampleCount, SoundFontSynth& synth)
{
    const size_t headerCount = hy.phdr.size();
    if (headerCount == 0)
        return true;
    // The last preset header is the list's terminator, so it yields no preset; a single header
    // gives an empty preset list.
    const size_t presetCount = headerCount - 1;
    if (presetCount > size_t(INT32_MAX))
        return false;
    std::vector<SynthPreset> presets(presetCount);
    uint64_t totalRegions = 0;
    uint64_t work = 0;
    for (size_t i = 0; i < presetCount; ++i) {
        const PresetHeader& h = hy.phdr[i];
        SynthPreset& p = presets[i];
        // At most 19 name bytes are kept, always followed by a terminator.
        std::memcpy(p.name, h.name, 19);
        p.name[19] = 0;
        p.presetNumber = h.preset;
        p.bank = h.bank;
        size_t bb, be;
        BagRange(h.bagIndex, hy.phdr[i + 1].bagIndex, hy.pbag.size(), bb, be);
        // Counting runs before building, so the limits are checked before any region of this
        // preset is allocated.
        uint64_t counted = CountPresetRegions(hy, bb, be, work);
        totalRegions += counted;
        // Zones can name the same instrument over and over: bound the work
        // a small file can demand, not only what it builds.
        if (totalRegions > kMaxBankRegions || work > kMaxLoaderWork)
            return false;
        p.regions.reserve(size_t(counted));
        BuildPresetRegions(hy, bb, be, sampleCount, p.regions);
        p.regionCount = int32_t(p.regions.size());
    }
    // Sorted by bank and then preset number; a stable sort keeps the file order of duplicates.
    std::stable_sort(presets.begin(), presets.end(), [](const SynthPreset& a, const SynthPreset& b) {
        return a.bank != b.bank ? a.bank < b.bank : a.presetNumber < b.presetNumber;
    });
    synth.presets = std::move(presets);
    synth.presetCount = int32_t(presetCount);
    return true;
}

std::unique_ptr<SoundFontSynth> LoadSoundFontUnchecked(SynthStream& stream)
{
    // Both callbacks are required, since chunks are read and skipped.
    if (!stream.read || !stream.skip)
        return nullptr;
    RiffChunk riff;
    // The top-level chunk must be a RIFF list of form type "sfbk".
    if (!ReadRiffChunkHeader(nullptr, riff, stream) || !riff.isList || !IdIs(riff.id, "sfbk"))
        return nullptr;

    Hydra hydra;
    SampleData sampleData;
    RiffChunk chunk;
    bool walking = true;
    // A malformed or truncated tail stops the walk but does not by itself fail the load; what was
    // read is still checked below.
    while (walking && riff.size >= 8) {
        if (!ReadRiffChunkHeader(&riff, chunk, stream))
            break;
        if (chunk.isList && IdIs(chunk.id, "pdta")) {
            RiffChunk sub;
            while (chunk.size >= 8) {
                if (!ReadRiffChunkHeader(&chunk, sub, stream) || !ReadHydraChunk(stream, sub, hydra)) {
                    walking = false;
                    break;
                }
            }
            // Bytes too few for another header are skipped so the walk stays aligned.
            if (walking && !SkipBytes(stream, chunk.size))
                walking = false;
        } else if (chunk.isList && IdIs(chunk.id, "sdta")) {
            if (!ReadSampleList(stream, chunk, sampleData))
                walking = false;
            else if (!SkipBytes(stream, chunk.size))
                walking = false;
        } else if (!SkipBytes(stream, chunk.size)) {
            walking = false;
        }
    }

    // Every one of the nine hydra chunks must have been read completely.
    for (bool has : hydra.has)
        if (!has)
            return nullptr;
    if (!sampleData.present || hydra.shdr.empty())
        return nullptr;

    auto synth = std::make_unique<SoundFontSynth>();
    auto samples = std::make_shared<std::vector<float>>();
    // A "smpo" bank is already one float stream, and its headers are used as they are.
    if (sampleData.single) {
        *samples = std::move(sampleData.decoded);
    } else if (!BuildSamplesFromSmpl(sampleData.raw, sampleData.rawSize, hydra.shdr, *samples)) {
        return nullptr;
    }
    // The copied "smpl" bytes are freed before the regions are built, since only the floats are
    // used from here on.
    sampleData.owned = {};
    // Region addresses are clamped against the final float count.
    if (!BuildPresets(hydra, samples->size(), *synth))
        return nullptr;
    synth->samples = std::move(samples);
    return synth;
}

} // namespace

// ---------------------------------------------------------------------------
// [SECTION] LoadSoundFont
// ---------------------------------------------------------------------------

std::unique_ptr<SoundFontSynth> LoadSoundFont(SynthStream stream)
{
    try {
        // Allocation failures from a bank that is too large become a null result; other exceptions
        // pass through.
        return LoadSoundFontUnchecked(stream);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

std::unique_ptr<SoundFontSynth> LoadSoundFontMemory(const void* bytes, size_t size)
{
    // MemoryStream holds a 32-bit size, so larger buffers are rejected rather than truncated.
    if (!bytes || size == 0 || size > UINT32_MAX)
        return nullptr;
    // The stream lives only for this call; the loaded synthesizer holds its own float samples and
    // presets, so bytes need not outlive the call.
    MemoryStream memory{static_cast<const uint8_t*>(bytes), uint32_t(size), 0};
    return LoadSoundFont(MakeMemoryStream(memory));
}
