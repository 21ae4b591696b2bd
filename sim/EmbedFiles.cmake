# Writes OUTPUT, a C++ file that holds every *.xml file of DIR as a byte array
# (portable: no string-literal length limits), listed in Sim::exampleDDs().
file(GLOB files "${DIR}/*.xml")
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME)
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char dd${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(dd${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from sim/dds/*.xml by EmbedFiles.cmake; do not edit.
#include \"sim/ExampleDDs.h\"

namespace {
${arrays}}  // namespace

namespace Sim::detail {
extern const ExampleDD kExampleDDs[];
extern const std::size_t kExampleDDCount;
const ExampleDD kExampleDDs[] = {
${entries}    {{}, {}},
};
const std::size_t kExampleDDCount = ${index};
}  // namespace Sim::detail
")
# Rewrite only on change so that the library is not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
