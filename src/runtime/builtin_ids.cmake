# Writes the identifiers of the builtin name table (IN), one ZB(id) per row in table order, to OUT.
# OUT is rewritten only when the list changed: editing a builtin's other names then rebuilds the
# name table alone, not every file that knows the identifiers.
file(READ "${IN}" table)
string(REGEX MATCHALL "\nZB\\([A-Za-z0-9_]+" rows "${table}")
set(text "// Made by the build from builtin_names_table.inc: its identifiers, in table order.\n")
foreach(row IN LISTS rows)
  string(SUBSTRING "${row}" 4 -1 id)
  string(APPEND text "ZB(${id})\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
