# The two commands of the README. Everything else is plain CMake underneath.
BUILD   ?= build
OUT     ?= out
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
# The CMake build runs make underneath: keep its output to the build's own lines.
MAKEFLAGS += --no-print-directory

WINDOWS_BUILD ?= build-windows

.PHONY: demo test build bootstrap install graph clean windows test-windows

bootstrap:
	@bash scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: bootstrap $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows x64 build (mingw-w64): build-windows/bin holds nrwhost.exe, nrw.dll, the plug-in
# DLL and the GCC runtime DLLs; build-windows/share the report template and the PDF fonts.
$(WINDOWS_BUILD)/CMakeCache.txt:
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DNRW_BUILD_BENCH=OFF >/dev/null

windows: bootstrap $(WINDOWS_BUILD)/CMakeCache.txt
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build under Wine, compared with the Linux build on the same cases.
test-windows: build windows
	@bash scripts/test-windows $(BUILD) $(WINDOWS_BUILD)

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
	@rm -rf $(BUILD) $(OUT) $(WINDOWS_BUILD)
