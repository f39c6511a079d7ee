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
// The preferred languages followed by the languages of the keyboard layouts
// the X server has (_XKB_RULES_NAMES, through the rules' XML description:
// "us,de" -> "en,de"), as comma-joined codes without repeats. Computed when
// called on the main thread (the thread of the QCoreApplication, or any
// thread when there is none) and kept; other threads get the list as of the
// last such call, or only the preferred languages before the first one.
char* tl_mac_languages(void);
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
// The definition of the whole text from the dictionary server (dictd, RFC
// 2229) named by the first "server" of ~/.dictrc or /etc/dictd/dict.conf, as
// the dict client reads them, else localhost:2628: the definitions of the
// first database that knows the text, as plain text, each as the dictionary
// writes it (its first line the headword), separated by blank lines. Null
// when no dictionary knows it, no server answers within 3 s, or the text is
// empty, longer than 512 bytes or holds control characters.
char* tl_define(const char* text);

#ifdef __cplusplus
}
#endif
