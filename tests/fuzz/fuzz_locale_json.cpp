// Locale documents from arbitrary bytes: parsing never throws, and formatting
// any text that got in never takes a frame down.
#include <sstream>
#include <string>

#include "core/localisation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TranslationMap table;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ParseLocaleJson(in, table);
    for (const auto& [key, text] : table) {
        CurrentTranslations()[key] = text;
        TrFormat(key.c_str(), 42u, "text", 2.5);
    }
    CurrentTranslations().clear();
    EndTrFormatFrame();
    return 0;
}
