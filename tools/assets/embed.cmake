# Writes a C++ source that holds the given files as byte arrays, for the
# preview's built-in scene. Run as
#   cmake -DOUTPUT=out.cpp -DFILES="a|b|c" -P embed.cmake
# (bars, not semicolons, so that the list survives as one argument).
string(REPLACE "|" ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the file readable and the lines short.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n    ${bytes}};\n")
  string(APPEND entries "      {\"${name}\", kFile${index}, sizeof kFile${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp "// Generated from the built-in scene's files at build time.
#include \"builtin.h\"

namespace tools {
namespace {
${arrays}}  // namespace

const std::vector<BuiltInFile> &BuiltInFiles() {
  static const std::vector<BuiltInFile> files = {
${entries}  };
  return files;
}

}  // namespace tools
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
