// The built-in language table of translation requests.

#include "translate/translate.h"

namespace translate {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view k0[] = {"arabic"sv};
constexpr std::string_view k1[] = {"chinese"sv, "mandarin"sv, "simplified chinese"sv};
constexpr std::string_view k2[] = {"traditional chinese"sv};
constexpr std::string_view k3[] = {"danish"sv, "dansk"sv};
constexpr std::string_view k4[] = {"dutch"sv, "nederlands"sv, "flemish"sv};
constexpr std::string_view k5[] = {"english"sv};
constexpr std::string_view k6[] = {"french"sv, "francais"sv, "français"sv};
constexpr std::string_view k7[] = {"german"sv, "deutsch"sv};
constexpr std::string_view k8[] = {"hindi"sv};
constexpr std::string_view k9[] = {"indonesian"sv, "bahasa"sv};
constexpr std::string_view k10[] = {"italian"sv, "italiano"sv};
constexpr std::string_view k11[] = {"japanese"sv, "nihongo"sv};
constexpr std::string_view k12[] = {"korean"sv};
constexpr std::string_view k13[] = {"norwegian"sv, "norsk"sv, "bokmal"sv, "bokmål"sv};
constexpr std::string_view k14[] = {"polish"sv, "polski"sv};
constexpr std::string_view k15[] = {"portuguese"sv, "portugues"sv, "português"sv, "brazilian"sv};
constexpr std::string_view k16[] = {"russian"sv};
constexpr std::string_view k17[] = {"spanish"sv, "espanol"sv, "español"sv, "castilian"sv};
constexpr std::string_view k18[] = {"swedish"sv, "svenska"sv};
constexpr std::string_view k19[] = {"thai"sv};
constexpr std::string_view k20[] = {"turkish"sv, "turkce"sv, "türkçe"sv};
constexpr std::string_view k21[] = {"ukrainian"sv};
constexpr std::string_view k22[] = {"vietnamese"sv};
constexpr std::string_view k23[] = {"icelandic"sv, "islenska"sv, "íslenska"sv};
constexpr std::string_view k24[] = {"finnish"sv, "suomi"sv};
constexpr std::string_view k25[] = {"greek"sv};
constexpr std::string_view k26[] = {"hebrew"sv};
constexpr std::string_view k27[] = {"czech"sv};
constexpr std::string_view k28[] = {"hungarian"sv, "magyar"sv};
constexpr std::string_view k29[] = {"romanian"sv};
constexpr std::string_view k30[] = {"bulgarian"sv};
constexpr std::string_view k31[] = {"croatian"sv};
constexpr std::string_view k32[] = {"serbian"sv};
constexpr std::string_view k33[] = {"bosnian"sv};
constexpr std::string_view k34[] = {"slovak"sv};
constexpr std::string_view k35[] = {"slovenian"sv, "slovene"sv};
constexpr std::string_view k36[] = {"estonian"sv};
constexpr std::string_view k37[] = {"latvian"sv};
constexpr std::string_view k38[] = {"lithuanian"sv};
constexpr std::string_view k39[] = {"irish"sv, "gaelic"sv};
constexpr std::string_view k40[] = {"welsh"sv};
constexpr std::string_view k41[] = {"luxembourgish"sv};
constexpr std::string_view k42[] = {"maltese"sv};
constexpr std::string_view k43[] = {"albanian"sv};
constexpr std::string_view k44[] = {"macedonian"sv};
constexpr std::string_view k45[] = {"belarusian"sv};
constexpr std::string_view k46[] = {"armenian"sv};
constexpr std::string_view k47[] = {"georgian"sv};
constexpr std::string_view k48[] = {"azerbaijani"sv, "azeri"sv};
constexpr std::string_view k49[] = {"kazakh"sv};
constexpr std::string_view k50[] = {"uzbek"sv};
constexpr std::string_view k51[] = {"mongolian"sv};
constexpr std::string_view k52[] = {"catalan"sv};
constexpr std::string_view k53[] = {"basque"sv};
constexpr std::string_view k54[] = {"galician"sv};
constexpr std::string_view k55[] = {"latin"sv};
constexpr std::string_view k56[] = {"esperanto"sv};
constexpr std::string_view k57[] = {"persian"sv, "farsi"sv};
constexpr std::string_view k58[] = {"urdu"sv};
constexpr std::string_view k59[] = {"bengali"sv, "bangla"sv};
constexpr std::string_view k60[] = {"punjabi"sv};
constexpr std::string_view k61[] = {"gujarati"sv};
constexpr std::string_view k62[] = {"marathi"sv};
constexpr std::string_view k63[] = {"tamil"sv};
constexpr std::string_view k64[] = {"telugu"sv};
constexpr std::string_view k65[] = {"kannada"sv};
constexpr std::string_view k66[] = {"malayalam"sv};
constexpr std::string_view k67[] = {"nepali"sv};
constexpr std::string_view k68[] = {"sinhala"sv, "sinhalese"sv};
constexpr std::string_view k69[] = {"khmer"sv, "cambodian"sv};
constexpr std::string_view k70[] = {"lao"sv, "laotian"sv};
constexpr std::string_view k71[] = {"burmese"sv};
constexpr std::string_view k72[] = {"malay"sv};
constexpr std::string_view k73[] = {"filipino"sv, "tagalog"sv};
constexpr std::string_view k74[] = {"swahili"sv};
constexpr std::string_view k75[] = {"amharic"sv};
constexpr std::string_view k76[] = {"somali"sv};
constexpr std::string_view k77[] = {"hausa"sv};
constexpr std::string_view k78[] = {"yoruba"sv};
constexpr std::string_view k79[] = {"igbo"sv};
constexpr std::string_view k80[] = {"zulu"sv};
constexpr std::string_view k81[] = {"xhosa"sv};
constexpr std::string_view k82[] = {"afrikaans"sv};
constexpr std::string_view k83[] = {"haitian"sv, "haitian creole"sv, "creole"sv};
constexpr std::string_view k84[] = {"hawaiian"sv};
constexpr std::string_view k85[] = {"maori"sv, "māori"sv};
constexpr std::string_view k86[] = {"samoan"sv};
constexpr std::string_view k87[] = {"yiddish"sv};

constexpr Language kLanguages[] = {
    {"ar", "Arabic", k0, true},
    {"zh-Hans", "Chinese", k1, true},
    {"zh-Hant", "Traditional Chinese", k2, true},
    {"da", "Danish", k3, true},
    {"nl", "Dutch", k4, true},
    {"en", "English", k5, true},
    {"fr", "French", k6, true},
    {"de", "German", k7, true},
    {"hi", "Hindi", k8, true},
    {"id", "Indonesian", k9, true},
    {"it", "Italian", k10, true},
    {"ja", "Japanese", k11, true},
    {"ko", "Korean", k12, true},
    {"nb", "Norwegian", k13, true},
    {"pl", "Polish", k14, true},
    {"pt", "Portuguese", k15, true},
    {"ru", "Russian", k16, true},
    {"es", "Spanish", k17, true},
    {"sv", "Swedish", k18, true},
    {"th", "Thai", k19, true},
    {"tr", "Turkish", k20, true},
    {"uk", "Ukrainian", k21, true},
    {"vi", "Vietnamese", k22, true},
    {"is", "Icelandic", k23, false},
    {"fi", "Finnish", k24, false},
    {"el", "Greek", k25, false},
    {"he", "Hebrew", k26, false},
    {"cs", "Czech", k27, false},
    {"hu", "Hungarian", k28, false},
    {"ro", "Romanian", k29, false},
    {"bg", "Bulgarian", k30, false},
    {"hr", "Croatian", k31, false},
    {"sr", "Serbian", k32, false},
    {"bs", "Bosnian", k33, false},
    {"sk", "Slovak", k34, false},
    {"sl", "Slovenian", k35, false},
    {"et", "Estonian", k36, false},
    {"lv", "Latvian", k37, false},
    {"lt", "Lithuanian", k38, false},
    {"ga", "Irish", k39, false},
    {"cy", "Welsh", k40, false},
    {"lb", "Luxembourgish", k41, false},
    {"mt", "Maltese", k42, false},
    {"sq", "Albanian", k43, false},
    {"mk", "Macedonian", k44, false},
    {"be", "Belarusian", k45, false},
    {"hy", "Armenian", k46, false},
    {"ka", "Georgian", k47, false},
    {"az", "Azerbaijani", k48, false},
    {"kk", "Kazakh", k49, false},
    {"uz", "Uzbek", k50, false},
    {"mn", "Mongolian", k51, false},
    {"ca", "Catalan", k52, false},
    {"eu", "Basque", k53, false},
    {"gl", "Galician", k54, false},
    {"la", "Latin", k55, false},
    {"eo", "Esperanto", k56, false},
    {"fa", "Persian", k57, false},
    {"ur", "Urdu", k58, false},
    {"bn", "Bengali", k59, false},
    {"pa", "Punjabi", k60, false},
    {"gu", "Gujarati", k61, false},
    {"mr", "Marathi", k62, false},
    {"ta", "Tamil", k63, false},
    {"te", "Telugu", k64, false},
    {"kn", "Kannada", k65, false},
    {"ml", "Malayalam", k66, false},
    {"ne", "Nepali", k67, false},
    {"si", "Sinhala", k68, false},
    {"km", "Khmer", k69, false},
    {"lo", "Lao", k70, false},
    {"my", "Burmese", k71, false},
    {"ms", "Malay", k72, false},
    {"tl", "Filipino", k73, false},
    {"sw", "Swahili", k74, false},
    {"am", "Amharic", k75, false},
    {"so", "Somali", k76, false},
    {"ha", "Hausa", k77, false},
    {"yo", "Yoruba", k78, false},
    {"ig", "Igbo", k79, false},
    {"zu", "Zulu", k80, false},
    {"xh", "Xhosa", k81, false},
    {"af", "Afrikaans", k82, false},
    {"ht", "Haitian Creole", k83, false},
    {"haw", "Hawaiian", k84, false},
    {"mi", "Maori", k85, false},
    {"sm", "Samoan", k86, false},
    {"yi", "Yiddish", k87, false},
};
static_assert(std::size(kLanguages) == 88);

}  // namespace

std::span<const Language> languages() {
    return kLanguages;
}

}  // namespace translate
