#pragma once
// kestrin-cli serve, search --index and grep: the engine from the command line.

namespace kestrin_cli {

// serve [--index DIR] [--root DIR] [--home DIR] [--no-watch]: runs an engine
// (owner or follower) until stdin closes; each line read is a query, answered with
// "score<TAB>path" lines and an empty line. Status changes go to stderr.
int cmd_serve(int argc, char** argv);
// search --index DIR QUERY [--root DIR] [--home DIR] [--limit N]: starts an
// engine on DIR (following a running owner, or building), waits for its index,
// prints "score<TAB>path" per hit. It does not follow the disk.
int cmd_engine_search(int argc, char** argv);
// grep PATTERN [FOLDER] [--index DIR] [--root DIR] [--home DIR] [--limit N]
// [--regex | --symbol] [--case smart|sensitive|insensitive] [--no-budget] [--wait]:
// a content search through the engine, limited to FOLDER when given. Prints
// "path:line:text" per matching line; a summary (files, route, candidates,
// searched, finished) goes to stderr. --wait first lets the engine's content
// index finish (owner) so the answer comes from it.
int cmd_grep(int argc, char** argv);

}  // namespace kestrin_cli
