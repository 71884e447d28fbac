#pragma once
#include <string>

#include "core/localisation.h"
#include "core/settings.h"

// The English texts for the life of the scope (a screenshot reads as the
// program does), then the texts that were loaded before.
struct EnglishTexts {
    TranslationMap saved = CurrentTranslations();
    EnglishTexts() { LoadLocale("en-US"); }
    ~EnglishTexts() { ReplaceTranslations(saved); }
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
        ReplaceTranslations(savedTexts);
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

// No texts for the life of the scope, so that every text reads as its key
// (what the tests that compare keys expect), then those loaded before.
struct KeyTexts {
    TranslationMap saved = CurrentTranslations();
    KeyTexts() { ReplaceTranslations({}); }
    ~KeyTexts() { ReplaceTranslations(saved); }
    KeyTexts(const KeyTexts&) = delete;
    KeyTexts& operator=(const KeyTexts&) = delete;
};
