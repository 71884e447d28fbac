#pragma once
// Writes small SoundFont banks for the loader, synthesizer and fuzz tests,
// valid or deliberately broken. Header-only so that the fuzz target's seed
// writer can use it too.
//
// A Bank lists presets, instruments and samples; Build() adds the closing
// records (EOP, EOI, EOS and the terminal bags and generators) and lays out
// RIFF "sfbk" { LIST INFO, LIST sdta { smpl | smpo }, LIST pdta { the nine
// hydra chunks } }. Broken variants are made by the knobs below and by
// patching the built bytes (FindChunk, PatchU16, PatchU32).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace BankBuilder {

struct Gen {
    uint16_t oper = 0;
    uint16_t amount = 0;
};

inline Gen G(uint16_t oper, int amount) { return Gen{oper, uint16_t(int16_t(amount))}; }
inline Gen Range(uint16_t oper, int lo, int hi) { return Gen{oper, uint16_t(lo | hi << 8)}; }
inline Gen KeyRange(int lo, int hi) { return Range(43, lo, hi); }
inline Gen VelRange(int lo, int hi) { return Range(44, lo, hi); }
inline Gen InstrumentRef(int index) { return G(41, index); }
inline Gen SampleId(int index) { return G(53, index); }

// A modulator record: source, destination, amount, amount source, transform.
struct Mod {
    uint16_t src = 0, dest = 0;
    int16_t amount = 0;
    uint16_t amountSrc = 0, transform = 0;
};

struct Zone {
    std::vector<Gen> gens;
    std::vector<Mod> mods;
    Zone(std::vector<Gen> g = {}, std::vector<Mod> m = {}) : gens(std::move(g)), mods(std::move(m)) {}
};

struct Preset {
    std::string name = "Preset";
    uint16_t preset = 0;
    uint16_t bank = 0;
    std::vector<Zone> zones;
};

struct Instrument {
    std::string name = "Instrument";
    std::vector<Zone> zones;
};

struct Sample {
    std::string name = "Sample";
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    uint32_t sampleRate = 44100;
    uint8_t originalPitch = 60;
    int8_t pitchCorrection = 0;
    uint16_t sampleLink = 0;
    uint16_t sampleType = 1; // mono
};

struct Bank {
    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::vector<uint8_t> sampleData; // the bytes of "smpl" (or "smpo")
    bool singleStream = false;       // write the sample data as "smpo"
    std::set<std::string> omit;      // hydra chunks (or "sdta") left out
    std::vector<uint8_t> extraPdta;  // raw bytes appended inside LIST pdta
    std::vector<uint8_t> extraTop;   // raw bytes appended after LIST pdta
};

inline void PutU16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
inline void PutName(std::vector<uint8_t>& b, const std::string& name)
{
    char n[20] = {};
    std::memcpy(n, name.data(), std::min<size_t>(name.size(), 20));
    b.insert(b.end(), n, n + 20);
}

inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> b;
    PutId(b, id);
    PutU32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body, const char* id = "LIST")
{
    std::vector<uint8_t> b;
    PutId(b, id);
    PutU32(b, uint32_t(body.size() + 4));
    PutId(b, type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline std::vector<uint8_t> Build(const Bank& bank)
{
    std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    auto putZones = [](const std::vector<Zone>& zones, std::vector<uint8_t>& bags, std::vector<uint8_t>& gens,
                       std::vector<uint8_t>& mods, uint32_t& bagCount, uint32_t& genCount, uint32_t& modCount) {
        for (const Zone& z : zones) {
            PutU16(bags, genCount);
            PutU16(bags, modCount);
            for (const Mod& m : z.mods) {
                PutU16(mods, m.src);
                PutU16(mods, m.dest);
                PutU16(mods, uint16_t(m.amount));
                PutU16(mods, m.amountSrc);
                PutU16(mods, m.transform);
                ++modCount;
            }
            for (const Gen& g : z.gens) {
                PutU16(gens, g.oper);
                PutU16(gens, g.amount);
                ++genCount;
            }
            ++bagCount;
        }
    };
    uint32_t pbags = 0, pgens = 0, pmods = 0;
    for (const Preset& p : bank.presets) {
        PutName(phdr, p.name);
        PutU16(phdr, p.preset);
        PutU16(phdr, p.bank);
        PutU16(phdr, pbags);
        PutU32(phdr, 0);
        PutU32(phdr, 0);
        PutU32(phdr, 0);
        putZones(p.zones, pbag, pgen, pmod, pbags, pgens, pmods);
    }
    PutName(phdr, "EOP");
    PutU16(phdr, 0);
    PutU16(phdr, 0);
    PutU16(phdr, pbags);
    PutU32(phdr, 0);
    PutU32(phdr, 0);
    PutU32(phdr, 0);
    PutU16(pbag, pgens);
    PutU16(pbag, pmods);
    PutU32(pgen, 0);
    pmod.insert(pmod.end(), 10, 0);

    uint32_t ibags = 0, igens = 0, imods = 0;
    for (const Instrument& i : bank.instruments) {
        PutName(inst, i.name);
        PutU16(inst, ibags);
        putZones(i.zones, ibag, igen, imod, ibags, igens, imods);
    }
    PutName(inst, "EOI");
    PutU16(inst, ibags);
    PutU16(ibag, igens);
    PutU16(ibag, imods);
    PutU32(igen, 0);
    imod.insert(imod.end(), 10, 0);

    auto putSample = [&](const Sample& s) {
        PutName(shdr, s.name);
        PutU32(shdr, s.start);
        PutU32(shdr, s.end);
        PutU32(shdr, s.loopStart);
        PutU32(shdr, s.loopEnd);
        PutU32(shdr, s.sampleRate);
        shdr.push_back(s.originalPitch);
        shdr.push_back(uint8_t(s.pitchCorrection));
        PutU16(shdr, s.sampleLink);
        PutU16(shdr, s.sampleType);
    };
    for (const Sample& s : bank.samples)
        putSample(s);
    Sample eos;
    eos.name = "EOS";
    eos.sampleRate = 0;
    eos.originalPitch = 0;
    eos.sampleType = 0;
    putSample(eos);

    std::vector<uint8_t> pdta;
    auto add = [&](const char* id, const std::vector<uint8_t>& body) {
        if (!bank.omit.count(id)) {
            auto c = Chunk(id, body);
            pdta.insert(pdta.end(), c.begin(), c.end());
        }
    };
    add("phdr", phdr);
    add("pbag", pbag);
    add("pmod", pmod);
    add("pgen", pgen);
    add("inst", inst);
    add("ibag", ibag);
    add("imod", imod);
    add("igen", igen);
    add("shdr", shdr);
    pdta.insert(pdta.end(), bank.extraPdta.begin(), bank.extraPdta.end());

    std::vector<uint8_t> ifil;
    PutU16(ifil, bank.singleStream ? 3 : 2);
    PutU16(ifil, 1);
    std::vector<uint8_t> body = List("INFO", Chunk("ifil", ifil));
    if (!bank.omit.count("sdta")) {
        auto sdta = List("sdta", Chunk(bank.singleStream ? "smpo" : "smpl", bank.sampleData));
        body.insert(body.end(), sdta.begin(), sdta.end());
    }
    auto pdtaList = List("pdta", pdta);
    body.insert(body.end(), pdtaList.begin(), pdtaList.end());
    body.insert(body.end(), bank.extraTop.begin(), bank.extraTop.end());
    return List("sfbk", body, "RIFF");
}

// 16-bit PCM sample data from a function of the sample index.
template <typename F>
std::vector<uint8_t> PcmData(uint32_t count, F value)
{
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < count; ++i)
        PutU16(b, uint16_t(int16_t(std::lround(value(i) * 32767.0))));
    return b;
}

// One preset (0:0) over one instrument over one sample of count constant
// samples, with extra generators on each level.
inline Bank SimpleBank(uint32_t count = 1000, std::vector<Gen> presetGens = {}, std::vector<Gen> instGens = {})
{
    Bank bank;
    bank.sampleData = PcmData(count, [](uint32_t) { return 0.5; });
    Sample s;
    s.end = count;
    bank.samples.push_back(s);
    Instrument inst;
    instGens.push_back(SampleId(0));
    inst.zones.push_back(Zone{instGens});
    bank.instruments.push_back(inst);
    Preset p;
    presetGens.push_back(InstrumentRef(0));
    p.zones.push_back(Zone{presetGens});
    bank.presets.push_back(p);
    return bank;
}

// Offset of a chunk's data (just past its 8-byte header), by id; the n-th
// match counting from 0. nullopt when missing.
inline std::optional<size_t> FindChunk(const std::vector<uint8_t>& bytes, const char* id, int n = 0)
{
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id, 4) == 0 && n-- == 0)
            return i + 8;
    return std::nullopt;
}

inline void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v)
{
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}
inline void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    PatchU16(bytes, at, uint16_t(v));
    PatchU16(bytes, at + 2, uint16_t(v >> 16));
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Ogg Vorbis stream of the first sample of an SF3 bank (the fixture), so
// tests can build compressed banks without an encoder.
inline std::vector<uint8_t> FirstOggSample(const std::vector<uint8_t>& sf3)
{
    auto smpl = FindChunk(sf3, "smpl");
    auto shdr = FindChunk(sf3, "shdr");
    if (!smpl || !shdr)
        return {};
    auto u32 = [&](size_t at) {
        return uint32_t(sf3[at]) | uint32_t(sf3[at + 1]) << 8 | uint32_t(sf3[at + 2]) << 16 |
               uint32_t(sf3[at + 3]) << 24;
    };
    uint32_t start = u32(*shdr + 20), end = u32(*shdr + 24);
    size_t base = *smpl;
    if (base + end > sf3.size() || end <= start)
        return {};
    return std::vector<uint8_t>(sf3.begin() + long(base + start), sf3.begin() + long(base + end));
}

} // namespace BankBuilder
