#pragma once
#include <string>

#include "core/localisation.h"
#include "core/settings.h"

// The English texts for the life of the scope (a screenshot reads as the
// program does), then the texts that were loaded before.
struct EnglishTexts {
    TranslationMap saved = CurrentTranslations();
    EnglishTexts() { LoadLocale("en-US"); }
    ~EnglishTexts() { CurrentTranslations() = saved; }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
};

// The texts and fonts of a language for the life of the scope (open the
// window inside it), then those that were there before.
struct LanguageScope {
    TranslationMap savedTexts = CurrentTranslations();
    std::string savedLanguage = GlobalAppSettings.language;
    explicit LanguageScope(const char* code)
    {
        GlobalAppSettings.language = code;
        LoadLocale(code);
    }
    ~LanguageScope()
    {
        GlobalAppSettings.language = savedLanguage;
        CurrentTranslations() = savedTexts;
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};
