# The two commands of the quick start: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# What `make test` runs, in order, once the test packages are in place.
TEST_STEPS := test-suite test-lint

.PHONY: run build test test-packages test-suite test-lint clean

run: build
	./build/release/kalmentro

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/release -j $(JOBS)

test: test-packages
	$(MAKE) --no-print-directory $(TEST_STEPS)

test-packages:
	./scripts/install-test-packages

test-suite:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

# Formatting and static analysis, over the test build's compile commands.
test-lint: bench-build
	./scripts/lint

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
	cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/package -j $(JOBS)
	rm -f build/package/*.deb
	cd build/package && cpack

TEST_STEPS += package-check

package-check: package
	./scripts/check-package build/package/*.deb

# The benchmark and its table; the smoke run checks that it works, judges no
# timing, and stays well under a minute.
.PHONY: bench bench-smoke bench-build

bench: bench-build web
	./build/bench/bench/kalmentro_bench --web $(CURDIR)/build/web

TEST_STEPS += bench-smoke

bench-smoke: bench-build web
	./build/bench/bench/kalmentro_bench --rounds 3 --web $(CURDIR)/build/web

bench-build:
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKALMENTRO_WERROR=ON -DKALMENTRO_BENCH=ON
	cmake --build build/bench -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Reports, the program's own in the pseudo-terminal too, go to files: any
# report fails the step. Built with clang, whose UBSan writes to the log path
# as ASan does (gcc's prints on the terminal under test).
SANITIZER_REPORTS := $(CURDIR)/build/asan/reports
TEST_STEPS += test-sanitizers
.PHONY: test-sanitizers
test-sanitizers:
	cmake -S . -B build/asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON \
		-DKALMENTRO_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:log_path=$(SANITIZER_REPORTS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(SANITIZER_REPORTS)/ubsan \
	ctest --test-dir build/asan --output-on-failure -j $(JOBS); status=$$?; \
	if [ -n "$$(ls $(SANITIZER_REPORTS))" ]; then cat $(SANITIZER_REPORTS)/*; exit 1; fi; exit $$status

# The console fuzz target for a bounded time, from the seed corpus and what
# earlier runs found. A failing input is kept in build/fuzz/crashes.
FUZZ_SECONDS ?= 60
TEST_STEPS += test-fuzz
.PHONY: test-fuzz
test-fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON \
		-DKALMENTRO_SANITIZE=ON -DKALMENTRO_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build/fuzz -j $(JOBS) --target console_fuzz
	mkdir -p build/fuzz/corpus build/fuzz/crashes
	build/fuzz/tests/fuzz/console_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
		-artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus tests/fuzz/corpus

# The runs through the pseudo-terminal, and one batch of the soak, with the
# program under valgrind's memcheck. Its logs stay empty unless it reports an
# error.
VALGRIND_LOGS := $(CURDIR)/build/valgrind
VALGRIND := valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
	--log-file=$(VALGRIND_LOGS)/%p.log
TEST_STEPS += test-valgrind
.PHONY: test-valgrind
test-valgrind: test-suite
	rm -rf $(VALGRIND_LOGS) && mkdir -p $(VALGRIND_LOGS)
	KALMENTRO_TEST_WRAPPER="$(VALGRIND)" ctest --test-dir build/test --output-on-failure -j $(JOBS) \
		-R '^(TerminalRunTest|Table/WaysOutTest|SuspendTest|ResizeTest)\.|^Seeded/SoakTest\..*/0$$'; status=$$?; \
	ls $(VALGRIND_LOGS)/*.log >/dev/null || exit 1; \
	for log in $(VALGRIND_LOGS)/*.log; do if [ -s "$$log" ]; then cat "$$log"; status=1; fi; done; exit $$status

# The Windows build: cross-compiled with mingw-w64 into build/windows, a
# static console exe; its tests run under wine, in a prefix of their own.
WINDOWS_TOOLCHAIN := $(CURDIR)/cmake/mingw-w64-x86_64.cmake
WINDOWS_EXE := $(CURDIR)/build/windows/kalmentro.exe
WINE_PREFIX := $(CURDIR)/build/wine
WINE := env -u DISPLAY WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all
.PHONY: windows package-windows package-windows-check test-windows windows-test-build

windows:
	cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
		-DBUILD_TESTING=OFF -DKALMENTRO_WERROR=ON
	cmake --build build/windows -j $(JOBS) --target kalmentro

# The zip in build/windows-package: the exe, README.txt and LICENSE.txt.
package-windows: windows
	./scripts/package-windows $(WINDOWS_EXE) build/windows-package

# Its contents, and the packaged exe run once under wine.
TEST_STEPS += package-windows-check
package-windows-check: package-windows $(WINE_PREFIX)/system.reg
	$(WINE) ./scripts/check-package-windows build/windows-package/kalmentro-*-windows-x64.zip; status=$$?; \
	$(WINE) wineserver -k; exit $$status

# Once per prefix, so that its messages stay out of the terminals under test.
$(WINE_PREFIX)/system.reg:
	mkdir -p $(WINE_PREFIX)
	$(WINE) wineboot --init >$(WINE_PREFIX)/wineboot.log 2>&1
	$(WINE) wineserver -w

# The cross-compiled tests (build/windows-tests) and the native driver of
# the exe under wine (build/windows-run).
windows-test-build:
	cmake -S tests/console/windows -B build/windows-tests -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON
	cmake --build build/windows-tests -j $(JOBS)
	cmake -S tests/console/windows -B build/windows-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON
	cmake --build build/windows-run -j $(JOBS)

# The suite's platform-neutral tests under wine; the Windows terminal on
# wine's console, in a pseudo-terminal; the exe itself. Each bounded in time.
TEST_STEPS += test-windows
test-windows: windows windows-test-build $(WINE_PREFIX)/system.reg
	$(WINE) wineserver -p </dev/null >/dev/null 2>&1 || true # kept running: one a test's child started would hold its terminal
	status=0; \
	$(WINE) timeout 300 wine build/windows-tests/kalmentro_wine_tests.exe </dev/null || status=1; \
	$(WINE) timeout 300 build/windows-run/in_pty 80x25 wine build/windows-tests/kalmentro_console_tests.exe \
		</dev/null || status=1; \
	$(WINE) KALMENTRO_WINDOWS_EXE=$(WINDOWS_EXE) timeout 300 build/windows-run/kalmentro_wine_run_tests \
		</dev/null || status=1; \
	$(WINE) wineserver -k; exit $$status

# The web page: the program compiled to WebAssembly (Debian's emscripten)
# with xterm.js from npm, put together in build/web. The npm packages come
# from the committed lock file, once.
WEB_DIR := $(CURDIR)/build/web
EMSCRIPTEN_ENV := env NODE_PATH=/usr/share/nodejs
VERSION := $(shell grep -o 'kalmentro VERSION [0-9.]*' CMakeLists.txt | cut -d ' ' -f 3)
.PHONY: web package-web run-web test-web web-model web-pictures node-packages

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund --prefer-offline

node-packages: node_modules/.package-lock.json

web: node-packages
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
		-DKALMENTRO_WERROR=ON -DKALMENTRO_WEB_DIR=$(WEB_DIR)
	$(EMSCRIPTEN_ENV) cmake --build build/web-build -j $(JOBS)

# The zip in build/web-package: the page's files, README.txt and LICENSE.txt.
WEB_ZIP := $(CURDIR)/build/web-package/kalmentro-$(VERSION)-web.zip
package-web: web
	./scripts/package-web $(WEB_DIR) build/web-package

# Serves the page on this machine only.
WEB_PORT ?= 8080
run-web: web
	@echo "The questionnaire is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_DIR) $(WEB_PORT)

# The Console's model for the browser tests' keys, run natively.
WEB_MODEL := $(CURDIR)/build/test/tests/kalmentro_web_model
web-model:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMENTRO_WERROR=ON
	cmake --build build/test -j $(JOBS) --target kalmentro_web_model

# The page in headless chromium, against the model; the zip's page too.
WEB_TEST_ENV := env KALMENTRO_WEB_DIR=$(WEB_DIR) KALMENTRO_WEB_MODEL=$(WEB_MODEL) KALMENTRO_WEB_ZIP=$(WEB_ZIP)
TEST_STEPS += test-web
test-web: package-web web-model
	$(WEB_TEST_ENV) timeout 900 node --test --test-reporter=spec tests/console/web/

# The README's pictures of the page, taken again whenever a screen changes.
web-pictures: web
	node scripts/web-pictures.mjs $(WEB_DIR) docs/pictures
