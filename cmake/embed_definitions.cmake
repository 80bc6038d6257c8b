# Writes OUTPUT: a C++ source holding the text of each definition file below SOURCE_DIR/
# catalogue (catalogue/detectors.def first, then the others in path order), for
# builtin_definition_files(). Run as a build step whenever a definition file changes.
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/catalogue/*.def")
list(SORT files)
list(REMOVE_ITEM files catalogue/detectors.def)
list(PREPEND files catalogue/detectors.def)
# Each text is an array of its own, its length taken with sizeof: a compiler need not count
# the characters of a text of 90 KB at compile time (clang gives up).
set(texts "")
set(rows "")
set(index 0)
list(LENGTH files count)
foreach(f IN LISTS files)
  file(READ "${SOURCE_DIR}/${f}" text)
  string(FIND "${text}" ")tsdef\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${f} holds the raw-string delimiter")
  endif()
  string(APPEND texts "constexpr char TEXT_${index}[] = R\"tsdef(${text})tsdef\";\n")
  string(APPEND rows "    {\"${f}\", {TEXT_${index}, sizeof TEXT_${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(body "// Generated from the definition files by cmake/embed_definitions.cmake.\n#include <array>\n\n#include \"scan/builtin_definitions.h\"\n\nnamespace tabscout {\nnamespace {\n\n${texts}\nconstexpr std::array<DefinitionFile, ${count}> FILES{{\n${rows}}};\n\n}  // namespace\n\nstd::span<const DefinitionFile> builtin_definition_files() noexcept { return FILES; }\n\n}  // namespace tabscout\n")
# Rewrite only on change, so that a rebuild without definition changes recompiles nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
