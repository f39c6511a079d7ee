# Writes the emoji table text into a C++ file: cmake -DIN=... -DOUT=... -P embed.cmake
file(READ ${IN} text)
file(WRITE ${OUT} "// Generated from resources/emoji/emoji.tsv by src/emoji/embed.cmake.\n#include <cstddef>\nnamespace emoji {\nextern const char kTable[];\nextern const std::size_t kTableSize;\nconst char kTable[] = R\"tolvane_emoji(${text})tolvane_emoji\";\nconst std::size_t kTableSize = sizeof(kTable) - 1;\n}  // namespace emoji\n")
