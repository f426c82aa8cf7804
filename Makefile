# The targets, one section each, in this order: the quick start (run, test)
# and the inner loop (check); installing and the Debian package; the
# benchmark; the sanitizers, fuzzing and valgrind; Windows; the web page.
# CONTRIBUTING.md has every target in one table. The build trees are CMake
# presets (CMakePresets.json), one per tree in build/.

# What `make test` runs, in order, once the test packages are in place. Each
# step is a target below that also runs alone, on a fresh clone too;
# docs/tests.md says what each checks.
TEST_STEPS := \
	test-format \
	test-suite \
	test-lint \
	package-check \
	bench-smoke \
	test-sanitizers \
	test-fuzz \
	test-valgrind \
	package-windows-check \
	test-windows \
	test-web \
	test-screen-reader

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The time the packages' files carry: the last commit's, taken once.
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell ./scripts/source-date-epoch)
endif
export SOURCE_DATE_EPOCH

# One target at a time, with or without -j: the steps share build trees
# (build/test is built by test-suite, test-lint, test-valgrind and
# web-model alike), so `make -j test` runs them in order as `make test`
# does. The parallel work is inside each build, JOBS at once.
.NOTPARALLEL:

.PHONY: run build check test test-packages test-format test-build test-suite test-lint clean

# The break key reaches the program alone, as a key: make goes on and ends
# with the program's status.
PROGRAM := ./build/release/kalmentro
run: build
	@$(PROGRAM)

build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: test-packages
	$(MAKE) --no-print-directory $(TEST_STEPS)

test-packages:
	./scripts/install-test-packages

# Formatting (.clang-format): a second, so first.
test-format:
	./scripts/check-format

test-build:
	cmake --preset test
	cmake --build --preset test -j $(JOBS)

test-suite: test-build
	ctest --preset test -j $(JOBS)

# The inner loop, to run while working: formatting, the test build (warnings
# as errors), the tests in memory and against libvterm (not those of the
# built program in a pseudo-terminal: label pty), and the documents against
# what they quote (scripts/check-docs). Seconds on a built tree.
check: test-format test-build
	ctest --preset test -LE pty -j $(JOBS)
	./scripts/check-docs

# Static analysis (.clang-tidy) over the compile commands of the test build
# and of the benchmark, which configuring writes. Then every translation
# unit of those trees, the fuzz targets' and the Windows run's native tests
# compiled for 32-bit x86 with warnings as errors (syntax only, about 20 s).
# Then ESLint over the JavaScript (eslint.config.mjs).
test-lint: test-format node-packages
	cmake --preset test >/dev/null
	cmake --preset bench >/dev/null
	./scripts/lint
	cmake --preset fuzz >/dev/null
	cd tests/console/windows && cmake --preset windows-run >/dev/null
	./scripts/check-i686 $(JOBS) build/test build/bench build/windows-run build/fuzz
	node_modules/.bin/eslint --max-warnings 0 .

clean:
	rm -rf build

# `make install PREFIX=...` installs the release build (into /usr/local by
# default); `make uninstall` removes the files and directories it added.
PREFIX ?= /usr/local
INSTALLED_FILES := build/release/install_manifest.txt
INSTALLED_DIRS := build/release/install_dirs.txt

.PHONY: install uninstall package package-check

install: build
	find "$(PREFIX)" -type d 2>/dev/null | sort > $(INSTALLED_DIRS).before
	cmake --install build/release --prefix "$(PREFIX)"
	find "$(PREFIX)" -type d | sort | comm -13 $(INSTALLED_DIRS).before - > $(INSTALLED_DIRS)
	rm -f $(INSTALLED_DIRS).before

uninstall:
	xargs -r -d '\n' rm -f -- < $(INSTALLED_FILES)
	sort -r $(INSTALLED_DIRS) | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty --
	rm -f $(INSTALLED_FILES) $(INSTALLED_DIRS)

# The Debian package, in build/package.
package:
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	rm -f build/package/*.deb
	cd build/package && umask 022 && cpack # the package's folders and archives rwxr-xr-x and rw-r--r--

# The .deb's contents and lintian; the documents against what they quote,
# the keys of the README and the manual page among them; then the .deb and
# the two zips built again in another folder, which must give the same bytes.
package-check: package package-windows package-web
	./scripts/check-package build/package/*.deb
	./scripts/check-docs
	JOBS=$(JOBS) ./scripts/check-reproducible

# The benchmark and its table; the smoke run checks that it works, judges no
# timing, and stays well under a minute.
.PHONY: bench bench-smoke bench-build

bench: bench-build web
	./build/bench/bench/kalmentro_bench --web "$(CURDIR)/build/web"

bench-smoke: bench-build web
	./build/bench/bench/kalmentro_bench --rounds 3 --web "$(CURDIR)/build/web"

bench-build:
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Reports, the program's own in the pseudo-terminal too, go to files (the
# test preset asan says where): any report fails the step. Built with clang,
# whose UBSan writes to the log path as ASan does (gcc's prints on the
# terminal under test).
SANITIZER_REPORTS := build/asan/sanitizer-report.*
.PHONY: test-sanitizers
test-sanitizers:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	rm -f $(SANITIZER_REPORTS)
	ctest --preset asan -j $(JOBS); status=$$?; \
	reports=$$(ls $(SANITIZER_REPORTS) 2>/dev/null); if [ -n "$$reports" ]; then cat $$reports; exit 1; fi; exit $$status

# The console's fuzz target for a bounded time, from its seed corpus and
# what earlier runs found. A failing input is kept in build/fuzz/crashes.
FUZZ_SECONDS ?= 30
.PHONY: test-fuzz
test-fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	mkdir -p build/fuzz/corpus build/fuzz/crashes
	build/fuzz/tests/fuzz/console_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus tests/fuzz/corpus

# The tests labelled valgrind (the runs through the pseudo-terminal, and one
# batch of the soak) with the program under valgrind's memcheck, as the test
# preset valgrind sets it. Its logs stay empty unless it reports an error.
VALGRIND_LOGS := build/test/valgrind-*.log
.PHONY: test-valgrind
test-valgrind: test-build
	rm -f $(VALGRIND_LOGS)
	ctest --preset valgrind -j $(JOBS); status=$$?; \
	ls $(VALGRIND_LOGS) >/dev/null || exit 1; \
	for log in $(VALGRIND_LOGS); do if [ -s "$$log" ]; then cat "$$log"; status=1; fi; done; exit $$status

# The Windows build: cross-compiled with mingw-w64 into build/windows, a
# static console exe; its tests run under wine, in a prefix of their own.
WINDOWS_EXE := $(CURDIR)/build/windows/kalmentro.exe
WINE_PREFIX := $(CURDIR)/build/wine
WINE := env -u DISPLAY WINEPREFIX="$(WINE_PREFIX)" WINEDEBUG=-all
.PHONY: windows package-windows package-windows-check test-windows windows-test-build

windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# The zip in build/windows-package: the exe, README.txt and LICENSE.txt.
package-windows: windows
	./scripts/package-windows "$(WINDOWS_EXE)" build/windows-package

# Its contents, and the packaged exe run once under wine.
package-windows-check: package-windows build/wine/system.reg
	$(WINE) ./scripts/check-package-windows build/windows-package/kalmentro-*-windows-x64.zip; status=$$?; \
	$(WINE) wineserver -k; exit $$status

# Once per prefix, so that its messages stay out of the terminals under test.
build/wine/system.reg:
	mkdir -p "$(WINE_PREFIX)"
	$(WINE) wineboot --init >"$(WINE_PREFIX)/wineboot.log" 2>&1
	$(WINE) wineserver -w

# The cross-compiled tests (build/windows-tests) and the native driver of
# the exe under wine (build/windows-run): a project of its own, so its
# presets are in tests/console/windows/CMakePresets.json.
windows-test-build:
	cd tests/console/windows && cmake --preset windows-tests && cmake --build --preset windows-tests -j $(JOBS)
	cd tests/console/windows && cmake --preset windows-run && cmake --build --preset windows-run -j $(JOBS)

# The suite's platform-neutral tests under wine; the Windows terminal on
# wine's console, in a pseudo-terminal, started by cmd as from a shell (the
# console then outlives it, and no run waits for a key at its end); the exe
# itself. Each bounded in time.
test-windows: windows windows-test-build build/wine/system.reg
	$(WINE) wineserver -p </dev/null >/dev/null 2>&1 || true # kept running: one a test's child started would hold its terminal
	status=0; \
	$(WINE) timeout 300 wine build/windows-tests/kalmentro_wine_tests.exe </dev/null || status=1; \
	$(WINE) timeout 300 build/windows-run/in_pty 80x25 wine cmd /c build/windows-tests/kalmentro_console_tests.exe \
		</dev/null || status=1; \
	$(WINE) KALMENTRO_WINDOWS_EXE="$(WINDOWS_EXE)" timeout 300 build/windows-run/kalmentro_wine_run_tests \
		</dev/null || status=1; \
	$(WINE) wineserver -k; exit $$status

# The web page: the program compiled to WebAssembly (Debian's emscripten)
# with xterm.js from npm, put together in build/web. The npm packages come
# from the committed lock file, once.
WEB_DIR := $(CURDIR)/build/web
VERSION := $(shell grep -o 'kalmentro VERSION [0-9.]*' CMakeLists.txt | cut -d ' ' -f 3)
.PHONY: web package-web run-web test-web web-model web-pictures node-packages

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund --prefer-offline

node-packages: node_modules/.package-lock.json

web: node-packages
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The zip in build/web-package: the page's files, README.txt and LICENSE.txt.
WEB_ZIP := $(CURDIR)/build/web-package/kalmentro-$(VERSION)-web.zip
package-web: web
	./scripts/package-web "$(WEB_DIR)" build/web-package

# Serves the page on this machine only.
WEB_PORT ?= 8080
run-web: web
	@echo "The questionnaire is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory "$(WEB_DIR)" $(WEB_PORT)

# The Console's model for the browser tests' keys, run natively.
WEB_MODEL := $(CURDIR)/build/test/tests/kalmentro_web_model
web-model:
	cmake --preset test
	cmake --build --preset test -j $(JOBS) --target kalmentro_web_model

# The page in three engines (chromium, firefox-esr, WebKitGTK on a display
# of its own: tests/kit/engines/), against the model; the zip's page too.
# KALMENTRO_ENGINES=chromium,firefox narrows the run. Each engine's part is
# bounded in its test file; the whole run here, and it ends when the tests
# do, whatever a failed test left open.
WEB_TEST_ENV := env KALMENTRO_WEB_DIR="$(WEB_DIR)" KALMENTRO_WEB_MODEL="$(WEB_MODEL)" KALMENTRO_WEB_ZIP="$(WEB_ZIP)"
test-web: package-web web-model
	$(WEB_TEST_ENV) timeout 1800 node --test --test-force-exit --test-concurrency=$(JOBS) tests/console/web/

# The page heard through a real screen reader: Orca on a desktop of its own
# (tests/kit/desktop.mjs), in Firefox ESR and in Chromium, one after the
# other (speech takes its real time). KALMENTRO_ENGINES=firefox narrows the
# run; the whole run is bounded, and all it started goes with it. What Orca
# sent and why stays in build/screen-reader.
.PHONY: test-screen-reader
test-screen-reader: web web-model
	rm -rf build/screen-reader
	$(WEB_TEST_ENV) KALMENTRO_SCREEN_READER_LOGS="$(CURDIR)/build/screen-reader" timeout 900 \
		node --test --test-force-exit --test-concurrency=1 tests/console/web/heard_through_orca.mjs

# The README's pictures of the page, taken again whenever a screen changes.
web-pictures: web
	node scripts/web-pictures.mjs "$(WEB_DIR)" docs/pictures
