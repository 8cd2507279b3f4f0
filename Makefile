# flakefall: `make` builds the native library and both DLLs, `make test` installs what is
# missing, builds every target and runs every test. See README.md and docs/.
# Each build target first installs the Debian packages it needs and no more
# (scripts/install-deps.sh, which names them before installing).

SHELL      := /bin/bash
BUILD      ?= build
NATIVE     := $(BUILD)/native
ASAN       := $(BUILD)/asan
WIN32      := $(BUILD)/win32
WIN64      := $(BUILD)/win64
FUZZ       := $(BUILD)/fuzz
FUZZ_I386  := $(BUILD)/fuzz-i386
WASM       := $(BUILD)/wasm
WEB        := $(BUILD)/web
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_TEST_WORKERS ?= 2
CMAKE_GEN  := -G Ninja

.PHONY: all deps native asan win32 win64 fuzz-build test test-native test-asan test-i386 test-win32 test-win64 test-cross \
        test-win32-preview test-fuzz test-web web test-dist test-docs dist bench bench-readme fuzz preview install uninstall format \
        layers lint clean

all: native win32 win64
	@echo "native library: $(NATIVE)/libflakefall.so"
	@echo "Windows DLLs:   $(WIN32)/flakefall.dll (32-bit hosts), $(WIN64)/flakefall.dll (64-bit hosts)"

# The installer's target (scripts/install-deps.sh) for each goal that needs
# packages; `make deps` is all of them, and a run of other goals `all`'s.
deps.all := all
deps.native := native
deps.preview := preview
deps.install := preview
deps.win32 := win32
deps.win64 := win64
deps.asan := asan
deps.bench := bench
deps.bench-readme := bench
deps.fuzz := fuzz
deps.fuzz-build := fuzz
deps.lint := lint
deps.web := web
deps.test-web := web asan
deps.dist := dist
deps.test-dist := test
deps.test-docs := test
deps.test := test
deps.deps := test
DEPS_FOR := $(or $(strip $(foreach goal,$(MAKECMDGOALS),$(deps.$(goal)))),all)
# Once per goal: the suites `make test` runs in a make of their own find the
# packages installed (DEPS_DONE, in that make's environment only: a make
# that a test runs asks again).
unexport DEPS_DONE
deps:
ifndef DEPS_DONE
	@bash scripts/install-deps.sh $(DEPS_FOR)
endif

# The parts of each build folder that a goal turns on (the folders hold the
# library alone until then); what was turned on stays on.
NATIVE_PARTS :=
WINDOWS_PARTS :=
# The bundles' sample pictures are drawn by the preview's build.
preview install web dist test-dist: NATIVE_PARTS += -DFLAKEFALL_PREVIEW=ON
dist test-dist: WINDOWS_PARTS += -DFLAKEFALL_PREVIEW=ON
test-web: NATIVE_PARTS += -DFLAKEFALL_TESTS=ON
bench bench-readme: NATIVE_PARTS += -DFLAKEFALL_BENCH=ON
bench bench-readme: WINDOWS_PARTS += -DFLAKEFALL_BENCH=ON
test: NATIVE_PARTS += -DFLAKEFALL_TESTS=ON -DFLAKEFALL_BENCH=ON
test: WINDOWS_PARTS += -DFLAKEFALL_TESTS=ON -DFLAKEFALL_BENCH=ON

# Each build folder's configuration, once.
NATIVE_CONFIG = -DCMAKE_BUILD_TYPE=Release $(NATIVE_PARTS)
ASAN_CONFIG   = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAKEFALL_SANITIZE=ON -DFLAKEFALL_TESTS=ON
WIN32_CONFIG  = -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(WINDOWS_PARTS)
WIN64_CONFIG  = -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake $(WINDOWS_PARTS)

# $(call build,FOLDER,CONFIG[,TARGETS]): configure the folder, then build
# the targets (default: all that it holds).
define build
	@cmake -S . -B $(1) $(CMAKE_GEN) $(2) >/dev/null
	@cmake --build $(1) -j $(JOBS)$(if $(3), --target $(3))
endef

native: deps
	$(call build,$(NATIVE),$(NATIVE_CONFIG))

asan: deps
	$(call build,$(ASAN),$(ASAN_CONFIG))

win32: deps
	$(call build,$(WIN32),$(WIN32_CONFIG))

win64: deps
	$(call build,$(WIN64),$(WIN64_CONFIG))

# The preview's inputs once more as i386, where size_t has the 32 bits of
# the Windows preview and the page, and the shared readers' tests there.
fuzz-build: deps
	@cmake -S fuzz -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@cmake -S fuzz -B $(FUZZ_I386) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
	@cmake --build $(FUZZ_I386) -j $(JOBS) --target preview_fuzzer picture_tests

test: native asan win32 win64 fuzz-build web
	@DEPS_DONE=1 $(MAKE) --no-print-directory lint test-native test-asan test-i386 test-win32 test-win64 test-cross \
	  test-win32-preview test-fuzz test-dist test-docs test-web
	@echo "all test suites passed"

test-native:
	@echo "== native tests"
	@cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@echo "== sanitizer tests (AddressSanitizer + UBSan)"
	@cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The shared readers' tests where size_t has 32 bits (i386, with the
# sanitizers; built by fuzz-build).
test-i386:
	@echo "== the picture readers' tests as i386"
	@$(FUZZ_I386)/picture_tests --gtest_brief=1

# $(call wine,FOLDER,COMMAND): the command under Wine with the folder's own
# prefix, whose server is stopped afterwards whatever the outcome.
define wine
	@export WINEPREFIX=$(abspath $(1))/wineprefix; $(2); status=$$?; wineserver -k 2>/dev/null; exit $$status
endef

# $(call test_dll,FOLDER,MACHINE): a DLL's tables, its draw pass's calls, and
# its export tests under Wine.
define test_dll
	@bash scripts/check-dll.sh $(1)/flakefall.dll $(2)
	@bash scripts/check-dll-draw.sh $(1)/flakefall.dll $(1)/flakefall.map $(2)
	$(call wine,$(1),cd $(1) && WINEDEBUG=-all ctest --output-on-failure)
endef

test-win32:
	@echo "== the 32-bit DLL's tests under Wine"
	$(call test_dll,$(WIN32),i386)

test-win64:
	@echo "== the 64-bit DLL's tests under Wine"
	$(call test_dll,$(WIN64),x86-64)

test-cross:
	@echo "== same frames on every target"
	$(call wine,$(WIN32),bash scripts/cross-target-digests.sh $(NATIVE) $(WIN32))
	$(call wine,$(WIN64),bash scripts/cross-target-digests.sh $(NATIVE) $(WIN64))

# flakefall-preview.exe under Wine and Xvfb: pixels against the native
# build, the window and its keys, bad input; then file and path mistakes.
test-win32-preview:
	@echo "== the Windows preview under Wine"
	@bash tests/win32/preview_exe_test.sh $(NATIVE) $(WIN32)
	@bash tests/win32/preview_exe_files_test.sh $(WIN32) $(NATIVE)

# The exports and the preview's inputs fuzzed at once (scripts/test-fuzz.sh).
test-fuzz:
	@bash scripts/test-fuzz.sh $(FUZZ) $(FUZZ_I386) $(FUZZ_SECONDS) $(FUZZ_TEST_WORKERS)

# The browser playground: the plug-in and the previews' shared core built for
# WebAssembly, inlined with the page, the bundled pictures and the tables into
# one HTML file.
web: native tools/web/node_modules/.package-lock.json
	@cmake -S . -B $(WASM) $(CMAKE_GEN) --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake >/dev/null
	@cmake --build $(WASM) -j $(JOBS)
	@node tools/web/build_page.js --wasm $(WASM) --assets $(NATIVE)/tools/assets \
	  --tables $(NATIVE)/tools/tables.json --out $(WEB)/flakefall.html

# esbuild (the page's bundler) and ESLint at the versions tools/web's
# package-lock.json pins; playwright-core at the version tests/web's pins.
tools/web/node_modules/.package-lock.json: tools/web/package.json tools/web/package-lock.json
	@cd tools/web && npm ci --no-audit --no-fund --silent

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@cd tests/web && npm ci --no-audit --no-fund --silent

test-web: web tests/web/node_modules/.package-lock.json
	@echo "== the WebAssembly module, and the page in headless Chromium"
	@node tests/web/wasm_digests.test.js $(WASM) $(NATIVE) $(WEB)/test/wasm-digests.txt
	@node tests/web/core_memory.test.js $(WASM)
	@node tests/web/frame_convert.test.js $(WASM)
	@node tests/web/draw_timing.js $(WASM) $(NATIVE)
	@node tests/web/frame_timing.js $(WEB)/flakefall.html
	@node tests/web/page.test.js $(WEB)/flakefall.html $(NATIVE) $(WEB)/test
	@node tests/web/pictures.test.js $(WEB)/flakefall.html $(NATIVE) $(WEB)/test
	@node tests/web/page_usability.test.js $(WEB)/flakefall.html $(WEB)/test $(NATIVE)

# The native benchmark against its peers and the floor, then the shipped DLLs
# under Wine against the native library (BENCH_ROUNDS alternating runs).
# BENCH_PIN prefixes every timed program: BENCH_PIN="taskset -c 3". What they
# print is kept in $(BUILD)/bench, and tables.md there holds their tables;
# `make bench-readme` puts those into docs/developers.md.
BENCH_ROUNDS ?= 7
BENCH_OUT := $(BUILD)/bench
bench: native win32 win64
	@mkdir -p $(BENCH_OUT)
	@echo "$(if $(BENCH_PIN),every program run under '$(BENCH_PIN)',not pinned to a core), load average $$(cut -d' ' -f1-3 /proc/loadavg) at the start, $(BENCH_ROUNDS) rounds of the DLLs" >$(BENCH_OUT)/run.txt
	@set -o pipefail; $(BENCH_PIN) $(NATIVE)/bench/flakefall_bench | tee $(BENCH_OUT)/native.txt
	@set -o pipefail; WINEPREFIX=$(abspath $(WIN32))/wineprefix-bench BENCH_PIN="$(BENCH_PIN)" bash scripts/bench-dll.sh \
	  $(NATIVE) $(WIN32) $(BENCH_ROUNDS) | tee $(BENCH_OUT)/dll32.txt
	@echo; echo "== x64/flakefall.dll, for 64-bit hosts"
	@set -o pipefail; WINEPREFIX=$(abspath $(WIN64))/wineprefix-bench BENCH_PIN="$(BENCH_PIN)" \
	  BENCH_LABEL=x64/flakefall.dll bash scripts/bench-dll.sh $(NATIVE) $(WIN64) $(BENCH_ROUNDS) | tee $(BENCH_OUT)/dll64.txt
	@echo; bash scripts/bench-tables.sh $(BENCH_OUT)

bench-readme: bench
	@bash scripts/bench-tables.sh $(BENCH_OUT) docs/developers.md

# All cores, 600 s unless SECONDS says otherwise.
fuzz: fuzz-build
	@bash scripts/run-fuzz.sh $(FUZZ) $(or $(SECONDS),600)

# One rendering of the built-in scene: the animation, and a still from 4 s in
# while the snow is at full density.
preview: native
	@$(NATIVE)/tools/flakefall-preview -o $(BUILD)/preview/snow.webp -o $(BUILD)/preview/snow.png --frame 120
	@echo "animation: $(BUILD)/preview/snow.webp"
	@echo "still:     $(BUILD)/preview/snow.png"

# The native library, its header, pkg-config file and CMake package, and the
# preview host under PREFIX (bin/, lib/, include/); the installed preview
# finds the library by itself. Uninstalling removes what the install recorded.
# PREFIX may hold spaces: make install PREFIX="/opt/my games".
PREFIX ?= /usr/local
install: native
	@bash scripts/install.sh install "$(NATIVE)" "$(PREFIX)"

uninstall:
	@bash scripts/install.sh uninstall "$(NATIVE)" "$(PREFIX)"

# The download bundles in $(BUILD)/dist: the game maker's win32 zip and the
# host author's Linux tarball, the same bytes from every checkout of a commit.
# Only what goes into them is built: the native libraries and preview (the
# tarball is what `make install` puts in a prefix), both DLLs, the Windows
# preview.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
export SOURCE_DATE_EPOCH
dist: deps
	$(call build,$(NATIVE),$(NATIVE_CONFIG),flakefall flakefall_host flakefall-samples flakefall-preview)
	$(call build,$(WIN32),$(WIN32_CONFIG),flakefall flakefall-preview)
	$(call build,$(WIN64),$(WIN64_CONFIG),flakefall)
	@python3 packaging/make_dist.py --source . --native "$(NATIVE)" --win32 "$(WIN32)" --win64 "$(WIN64)" \
	  --out "$(BUILD)/dist"

# The bundles as their users meet them, then a second build of them from a
# copy of the sources in another folder, which must give the same bytes.
test-dist: dist
	@echo "== the download bundles"
	@cmake --build "$(NATIVE)" -j $(JOBS) --target flakefall-preview flakefall-tables
	@bash packaging/check_presets.sh "$(NATIVE)"
	@bash packaging/check_bundle.sh "$(BUILD)/dist" "$(NATIVE)"
	@bash packaging/check_install.sh "$(NATIVE)"
	@bash packaging/check_reproducible.sh "$(BUILD)/dist" "$(BUILD)/repro"

# Every example the README, docs/, the host guide and README.txt give a
# reader, run as the reader would (tests/docs/run_docs.py says how).
test-docs: dist
	@echo "== the docs' examples"
	@python3 tests/docs/run_docs.py "$(BUILD)"

format:
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

# The include rules of src/ and tools/ first (before a build that a wrong
# include would break less clearly), then formatting and clang-tidy, all as
# errors; part of `make test`.
layers:
	@echo "== the layers of src/ and tools/"
	@bash scripts/check-layers.sh

lint: layers native tools/web/node_modules/.package-lock.json
	@echo "== ESLint over the page and its tests"
	@tools/web/node_modules/.bin/eslint --config tools/web/eslint.config.js tools/web tests/web
	@echo "== clang-format and clang-tidy"
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	@set -o pipefail; { git ls-files 'src/*.cpp' | grep -vE 'win32|dll_entry|wasm'; \
	  git ls-files 'tools/*.cpp' 'hostlib/*.c' | grep -vE '^tools/(win32|web)/'; } | \
	  xargs -P $(JOBS) -n 8 clang-tidy -p $(NATIVE) --quiet 2>&1 | { grep -vE '^[0-9]+ warnings? generated' || true; }

clean:
	rm -rf $(BUILD)
