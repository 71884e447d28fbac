#pragma once
#include "core/localisation.h"

// The English texts for the life of the scope (a screenshot reads as the
// program does), then the texts that were loaded before.
struct EnglishTexts {
    TranslationMap saved = CurrentTranslations();
    EnglishTexts() { LoadLocale("en-US"); }
    ~EnglishTexts() { CurrentTranslations() = saved; }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
};
