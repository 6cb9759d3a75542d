# What `make graph` draws (cmake --graphviz): the project's own targets, without the tests, the
# benchmarks, the fuzz targets and the system libraries.
set(GRAPHVIZ_GRAPH_NAME "nrw")
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "_tests$" "^bench_" "^nrw_test_support$" "^fuzz_"
  "^nrw_plugin_without_class$")
