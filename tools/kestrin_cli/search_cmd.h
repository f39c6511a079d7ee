#pragma once
// kestrin-cli search and parse: ranked name search over an index file, and the
// parsed form of a search text.

namespace kestrin_cli {

// search FILE QUERY [--home DIR] [--limit N]: one "score<TAB>path" line per hit.
int cmd_search(int argc, char** argv);
// parse QUERY [--home DIR]: the fields of the parsed query, one per line.
int cmd_parse(int argc, char** argv);

}  // namespace kestrin_cli
