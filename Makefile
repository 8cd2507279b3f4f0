# flakefall: `make` builds both libraries, `make test` installs what is
# missing, builds every target and runs every test. See README.md.
# Each build target first installs the Debian packages it needs and no more
# (scripts/install-deps.sh, which names them before installing).

SHELL      := /bin/bash
BUILD      ?= build
NATIVE     := $(BUILD)/native
ASAN       := $(BUILD)/asan
WIN32      := $(BUILD)/win32
FUZZ       := $(BUILD)/fuzz
WASM       := $(BUILD)/wasm
WEB        := $(BUILD)/web
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TEST_WORKERS ?= 2
CMAKE_GEN  := -G Ninja
WINEPREFIX_DIR := $(abspath $(WIN32))/wineprefix

.PHONY: all deps native asan win32 fuzz-build test test-native test-asan test-win32 test-cross \
        test-win32-preview test-fuzz test-web web test-dist dist bench fuzz preview install format lint clean

all: native win32
	@echo "native library: $(NATIVE)/libflakefall.so"
	@echo "Windows DLL:    $(WIN32)/flakefall.dll"

# The installer's targets among the goals of this run; `make deps` is all of them.
DEPS_FOR := $(or $(filter all native preview win32 asan bench fuzz lint web dist test,$(patsubst deps,test,\
              $(patsubst test-dist,test,$(patsubst install,preview,$(patsubst fuzz-build,fuzz,\
              $(patsubst test-web,web asan,$(MAKECMDGOALS))))))),all)
deps:
	@bash scripts/install-deps.sh $(DEPS_FOR)

# build/native holds the library alone until a target turns on more of it;
# what was turned on stays on.
NATIVE_PARTS :=
preview install web: NATIVE_PARTS += -DFLAKEFALL_PREVIEW=ON
test-web: NATIVE_PARTS += -DFLAKEFALL_TESTS=ON
bench: NATIVE_PARTS += -DFLAKEFALL_BENCH=ON
test: NATIVE_PARTS += -DFLAKEFALL_TESTS=ON -DFLAKEFALL_BENCH=ON
WIN32_PARTS :=
test: WIN32_PARTS += -DFLAKEFALL_TESTS=ON
# The bundles' sample pictures are drawn by the preview's build.
dist test-dist: NATIVE_PARTS += -DFLAKEFALL_PREVIEW=ON
dist test-dist: WIN32_PARTS += -DFLAKEFALL_PREVIEW=ON

native: deps
	@cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release $(NATIVE_PARTS) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAKEFALL_SANITIZE=ON \
	  -DFLAKEFALL_TESTS=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

win32: deps
	@cmake -S . -B $(WIN32) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(WIN32_PARTS) >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

fuzz-build: deps
	@cmake -S fuzz -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

test: native asan win32 fuzz-build web
	@$(MAKE) --no-print-directory lint test-native test-asan test-win32 test-cross test-win32-preview test-fuzz \
	  test-dist test-web
	@echo "all test suites passed"

test-native:
	@echo "== native tests"
	@cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@echo "== sanitizer tests (AddressSanitizer + UBSan)"
	@cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

test-win32:
	@echo "== Windows DLL tests under Wine"
	@bash scripts/check-dll.sh $(WIN32)/flakefall.dll
	@bash scripts/check-dll-draw.sh $(WIN32)/flakefall.dll $(WIN32)/flakefall.map
	@cd $(WIN32) && WINEPREFIX=$(WINEPREFIX_DIR) WINEDEBUG=-all ctest --output-on-failure; \
	  status=$$?; WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null; exit $$status

test-cross:
	@echo "== same frames on both targets"
	@WINEPREFIX=$(WINEPREFIX_DIR) bash scripts/cross-target-digests.sh $(NATIVE) $(WIN32); \
	  status=$$?; WINEPREFIX=$(WINEPREFIX_DIR) wineserver -k 2>/dev/null; exit $$status

# flakefall-preview.exe under Wine and Xvfb: pixels against the native
# build, the window and its keys, bad input; then file and path mistakes.
test-win32-preview:
	@echo "== the Windows preview under Wine"
	@bash tests/win32/preview_exe_test.sh $(NATIVE) $(WIN32)
	@bash tests/win32/preview_exe_files_test.sh $(WIN32)

# Three quarters of the time for the exports, a quarter for the preview's
# scene and picture inputs.
test-fuzz:
	@echo "== fuzzing the exports ($(FUZZ_TEST_WORKERS) workers, replayed under the sanitizers) and the preview's inputs for $(FUZZ_SECONDS) s"
	@bash scripts/run-fuzz.sh $(FUZZ) $$(( $(FUZZ_SECONDS) * 3 / 4 > 0 ? $(FUZZ_SECONDS) * 3 / 4 : 1 )) $(FUZZ_TEST_WORKERS)
	@bash scripts/run-fuzz.sh $(FUZZ) $$(( $(FUZZ_SECONDS) / 4 > 0 ? $(FUZZ_SECONDS) / 4 : 1 )) 1 preview

# The browser playground: the plug-in built for WebAssembly, inlined with the
# page, the bundled pictures and the presets into one HTML file.
web: native
	@cmake -S . -B $(WASM) $(CMAKE_GEN) --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake >/dev/null
	@cmake --build $(WASM) -j $(JOBS)
	@node tools/web/build_page.js --wasm $(WASM) --assets $(NATIVE)/tools/assets \
	  --default-scene assets/default.scene --presets assets/presets --tables $(NATIVE)/tools/tables.json --out $(WEB)/flakefall.html

# playwright-core at the version package-lock.json pins.
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@cd tests/web && npm ci --no-audit --no-fund --silent

test-web: web tests/web/node_modules/.package-lock.json
	@echo "== the WebAssembly module, and the page in headless Chromium"
	@node tests/web/wasm_digests.test.js $(WASM) $(NATIVE) $(WEB)/test/wasm-digests.txt
	@node tests/web/draw_timing.js $(WASM) $(NATIVE)
	@node tests/web/page.test.js $(WEB)/flakefall.html $(WEB)/test

# The native benchmark against its peers and floors, then the shipped DLL
# under Wine against the native library (BENCH_ROUNDS alternating runs).
BENCH_ROUNDS ?= 7
bench: native win32
	@$(NATIVE)/bench/flakefall_bench
	@WINEPREFIX=$(abspath $(WIN32))/wineprefix-bench bash scripts/bench-dll.sh $(NATIVE) $(WIN32) $(BENCH_ROUNDS)

# All cores, 600 s unless SECONDS says otherwise.
fuzz: fuzz-build
	@bash scripts/run-fuzz.sh $(FUZZ) $(or $(SECONDS),600)

# One rendering of the built-in scene: the animation, and a still from 4 s in
# while the snow is at full density.
preview: native
	@$(NATIVE)/tools/flakefall-preview -o $(BUILD)/preview/snow.webp -o $(BUILD)/preview/snow.png --frame 120
	@echo "animation: $(BUILD)/preview/snow.webp"
	@echo "still:     $(BUILD)/preview/snow.png"

# The native library, its header and the preview host under PREFIX (bin/,
# lib/, include/); the installed preview finds the library by itself.
PREFIX ?= /usr/local
install: native
	@cmake --install $(NATIVE) --prefix $(PREFIX)

# The download bundles in $(BUILD)/dist: the game maker's win32 zip and the
# host author's Linux tarball, the same bytes from every checkout of a commit.
# Only what goes into them is built.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH
dist: deps
	@cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release $(NATIVE_PARTS) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS) --target flakefall flakefall-samples
	@cmake -S . -B $(WIN32) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(WIN32_PARTS) >/dev/null
	@cmake --build $(WIN32) -j $(JOBS) --target flakefall \
	  $$(ninja -C $(WIN32) -t targets all | grep -o '^flakefall-preview:' | tr -d :)
	@python3 packaging/make_dist.py --source . --native $(NATIVE) --win32 $(WIN32) --out $(BUILD)/dist

# The bundles as their users meet them, then a second build of them from a
# copy of the sources in another folder, which must give the same bytes.
test-dist: dist
	@echo "== the download bundles"
	@cmake --build $(NATIVE) -j $(JOBS) --target flakefall-preview flakefall-tables
	@bash packaging/check_presets.sh $(NATIVE)
	@bash packaging/check_bundle.sh $(BUILD)/dist $(NATIVE)
	@bash packaging/check_reproducible.sh $(BUILD)/dist $(BUILD)/repro

format:
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

# Formatting and clang-tidy, both as errors; part of `make test`.
lint: native
	@echo "== clang-format and clang-tidy"
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	@set -o pipefail; git ls-files 'src/*.cpp' | grep -vE 'win32|dll_entry|wasm' | \
	  xargs clang-tidy -p $(NATIVE) --quiet 2>&1 | { grep -vE '^[0-9]+ warnings? generated' || true; }

clean:
	rm -rf $(BUILD)
