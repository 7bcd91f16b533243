#ifndef ORVINDEL_WORDS_WORDSTABLE_H
#define ORVINDEL_WORDS_WORDSTABLE_H

#include <string>

// The words of factwords.h as one JSON object, for a page whose script writes
// the facts itself and so takes its words from the program that built it:
//   {"climates": ["central", ...], "ranks": ["Citizen", ...],
//    "months": ["January", ...], "years": {"bc": "%1 BC", "ad": "AD %1"},
//    "unknown": "unknown (%1)", "nouns": {"file": ["file", "files"], ...}}
// Climates and ranks start at value 0, months at January; each noun is keyed
// by its word for one. The text holds no '<', '>' or '&', so it is safe inside
// a <script> element as it comes.
std::string wordsTableJson();

#endif
