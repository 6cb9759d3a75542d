# Writes the text of INPUT to OUTPUT as a C++ raw string literal, for #include in a source file.
file(READ "${INPUT}" content)
file(WRITE "${OUTPUT}.tmp" "R\"nrwembed(${content})nrwembed\"\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
