# Writes a C++ source that holds every rule text as a constant, so the library needs no
# files at run time. Called as a build step:
#   cmake -DOUTPUT=<file.cpp> -DRULE_DIR=<dir> -DRULE_FILES=<a.txt,b.txt> -P embed_rules.cmake
set(delimiter "quendrile_rule")
string(REPLACE "," ";" rule_files "${RULE_FILES}")
set(body "")
foreach(name IN LISTS rule_files)
  file(READ "${RULE_DIR}/${name}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} contains the raw string delimiter")
  endif()
  string(APPEND body "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the rule files by embed_rules.cmake; edit the .txt files instead.\n"
  "#include \"core/cleanup/src/rule_texts.h\"\n\n"
  "namespace quendrile::cleanup {\n\n"
  "const std::vector<EmbeddedRuleText>& embedded_rule_texts() {\n"
  "  static const std::vector<EmbeddedRuleText> texts = {\n${body}  };\n"
  "  return texts;\n"
  "}\n\n"
  "}  // namespace quendrile::cleanup\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
