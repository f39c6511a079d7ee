#pragma once
// The file search's plain-words translator: natural::translate_at with the
// host's local zone, in the search facade's terms. Installed once at start-up:
//
//   search::set_translator(natural::for_search());

#include "search/search.h"

namespace natural {

search::Translator for_search();

}  // namespace natural
