#pragma once
// Indexed content search: the driver behind `Content::search_with`.
//
// A search turns the grep's pattern into a trigram plan, gives every segment a
// window of document numbers from the query's folder, collects ranked
// candidates with one of three stages (scan, narrow folder, general), then
// verifies them by reading the files in rank order, in batches of 512, 4096
// and the rest, on the lane pool, within the grep's time budget. Dirty files
// are read first, from disk. Nothing is cached between calls; the caller holds
// the store's read lock for the whole call.
//
// Guarantees: no error result. A lane that fails (candidates, ranking or
// verification) is logged and the search answers with what it found, marked
// not finished; a segment whose posting lists cannot be decoded is searched
// without them (its documents are verified by reading).
//
// Costs: candidate stages run on up to 8 lanes (one per 25,000 window
// documents); verification on 4 lanes, or 4 to 6 for runs of at least 513
// candidates while no other search verifies. Only the heads of the candidate
// sets are ranked for the first batch; the rest is ranked only when needed.
//
// This header also holds the small pieces other parts of the content module
// share with the search: the rank byte of a path and the byte commonness
// classes of the literal matcher.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace kestrin::content {

// Rank byte of a document's path: 0; -2 when a folder component or the file
// name begins with "."; one less again when the name ends with ".jsonl",
// ".ndjson", ".log", ".lock" or ".sum". Values: 0, -1, -2, -3 (a document
// recorded without content is stored with -128 by the segment build).
int8_t doc_rank(std::string_view path);

// Commonness class of one byte in text: 3 for the commonest (space, a e i n o
// r s t), 2 (tab, line feed, c d h l m u), 1 (digits, " ( ) , . = _ and
// b f g p w y), 0 for every other byte. Rarer bytes make better anchors.
uint8_t byte_class(uint8_t byte);

// Number of indexed verification runs in flight in this process. A run that
// starts while another is verifying uses the small lane count.
extern std::atomic<uint64_t> READING;

}  // namespace kestrin::content
