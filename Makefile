# The two commands of the quick start: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# What `make test` runs, in order, once the test packages are in place.
TEST_STEPS := test-suite

.PHONY: run build test test-packages test-suite clean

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

clean:
	rm -rf build
