# The two commands of the README. Everything else is plain CMake underneath.
BUILD   ?= build
OUT     ?= out
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
# The CMake build runs make underneath: keep its output to the build's own lines.
MAKEFLAGS += --no-print-directory

.PHONY: demo test build bootstrap install graph clean

bootstrap:
	@bash scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: bootstrap $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo "$(BUILD)" "$(OUT)"

install: build
	@cmake --install $(BUILD) --prefix $(or $(PREFIX),$(CURDIR)/install)

# The dependency graph of docs/architecture.md, from CMake's own graph of the targets.
graph: bootstrap $(BUILD)/CMakeCache.txt
	@cd $(BUILD) && cmake --graphviz=graph/nrw.dot . >/dev/null
	@dot -Tsvg $(BUILD)/graph/nrw.dot -o docs/dependencies.svg
	@echo "graph: wrote docs/dependencies.svg"

clean:
	@rm -rf $(BUILD) $(OUT)
