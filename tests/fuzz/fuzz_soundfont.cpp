// libFuzzer target: the SoundFont bank loader on arbitrary bytes, then a few
// notes rendered from whatever loaded, so that regions built from a hostile
// bank are played as well as parsed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/soundfont_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<SoundFontSynth> synth = LoadSoundFontMemory(data, size);
    if (!synth)
        return 0;
    if (!SynthSetMaxVoices(*synth, 8))
        return 0;
    std::vector<float> out(2 * 300);
    const int32_t presets = synth->presetCount < 2 ? synth->presetCount : 2;
    for (int32_t p = 0; p < presets; ++p) {
        for (int key : {0, 60, 127}) {
            SynthNoteOn(*synth, p, key, key == 60 ? 1.0f : 0.3f);
            SynthRenderFloat(*synth, out.data(), 300, false);
        }
        SynthNoteOff(*synth, p, 60);
        SynthRenderFloat(*synth, out.data(), 300, false);
    }
    return 0;
}
