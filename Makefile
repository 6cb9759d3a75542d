# The two commands of the README. Everything else is plain CMake underneath.
BUILD   ?= build
OUT     ?= out
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
# The CMake build runs make underneath: keep its output to the build's own lines.
MAKEFLAGS += --no-print-directory

WINDOWS_BUILD ?= build-windows
SANITIZE_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: demo test build bench bootstrap install package package-windows graph clean windows \
  test-windows test-sanitize fuzz-build fuzz

bootstrap:
	@bash scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: bootstrap $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark, then the end-to-end goals judged: fails when one falls short (not part of
# test; tens of minutes).
bench: build
	@bash scripts/bench "$(BUILD)"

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

# The whole suite again under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
# in a build of its own without the benchmarks. Every test program and every nrwhost the tests
# start is instrumented; a fault ends it with status 86, which no program of ours uses, so that a
# child's fault is never taken for its own error exit.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:exitcode=86:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:exitcode=86

$(SANITIZE_BUILD)/CMakeCache.txt:
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DNRW_SANITIZE=ON \
	  -DNRW_BUILD_BENCH=OFF >/dev/null

test-sanitize: bootstrap $(SANITIZE_BUILD)/CMakeCache.txt
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The fuzz targets of fuzz/ built with clang and libFuzzer (fuzz-build, which CI runs), and each
# run for FUZZ_SECONDS from its seed corpus (fuzz; FUZZ_TARGETS names some): scripts/fuzz prints
# the figures and keeps what it finds in $(FUZZ_BUILD)/findings. Fuzzing is not part of test.
$(FUZZ_BUILD)/CMakeCache.txt:
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DNRW_FUZZ=ON -DNRW_BUILD_TESTS=OFF -DNRW_BUILD_BENCH=OFF >/dev/null

fuzz-build: bootstrap $(FUZZ_BUILD)/CMakeCache.txt
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@bash scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Only what the demo runs: nrwhost (with the library and the template) and the plug-in.
DEMO_TARGETS = nrwhost nFisORTotalComplementarNatureza

demo: bootstrap $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash scripts/demo "$(BUILD)" "$(OUT)"

install: build
	@cmake --install $(BUILD) --prefix $(or $(PREFIX),$(CURDIR)/install)

# The packages a user installs, made by CPack from the install rules (cmake/NrwPackaging.cmake):
# the Debian package $(BUILD)/packages/nrw_<version>_amd64.deb and the Windows installer
# $(WINDOWS_BUILD)/packages/nrw-<version>-win64.exe.
package: build
	@cd $(BUILD) && cpack -G DEB -B packages >/dev/null && ls "$$PWD"/packages/*.deb

package-windows: windows
	@cd $(WINDOWS_BUILD) && cpack -G NSIS -B packages >/dev/null && ls "$$PWD"/packages/*.exe

# The dependency graph of docs/architecture.md, from CMake's own graph of the targets.
graph: bootstrap $(BUILD)/CMakeCache.txt
	@cd $(BUILD) && cmake --graphviz=graph/nrw.dot . >/dev/null
	@dot -Tsvg $(BUILD)/graph/nrw.dot -o docs/dependencies.svg
	@echo "graph: wrote docs/dependencies.svg"

clean:
	@rm -rf $(BUILD) $(OUT) $(WINDOWS_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
