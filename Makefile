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
test-lint:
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
