#pragma once
// The user's languages and region, and words: spelling (Hunspell) and
// synonyms (MyThes) from the installed dictionaries. Calling rules as in
// tl_core.h; any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The preferred languages as comma-joined BCP-47 codes, in order: LANGUAGE's
// list, else LC_ALL, LC_MESSAGES or LANG ("en_GB.UTF-8" -> "en-GB"; "C" and
// "POSIX" -> "en"). Never null.
char* tl_preferred_languages(void);
// The country of the user's locale (LC_ALL, LC_MONETARY, LANG), or null.
char* tl_region_code(void);
// That locale's currency code ("GBP"), or null.
char* tl_locale_currency(void);
// 1 when the locale measures in US units (LC_MEASUREMENT, LC_ALL, LANG).
int tl_fahrenheit(void);
// "1" when the word is spelled correctly; else "0" and, one per line, the
// suggestions without repeats. British English when asked and installed,
// else American. Null when no dictionary is installed.
char* tl_spell(const char* word, int32_t british);
// The thesaurus entry of the word: one line per meaning, its description then
// ": " and its synonyms joined by ", "; null when the thesaurus lacks it.
char* tl_synonyms(const char* word, int32_t british);
// A definition of the text; null: this build reads no dictionary of definitions.
char* tl_define(const char* text);

#ifdef __cplusplus
}
#endif
