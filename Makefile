# One-command entry points. Each target installs what is missing (as root, with
# apt-get; otherwise it prints the install line), builds under build/, and runs.
#   make demo   build the modules and run the demo in Octave
#   make test   build and run every test: Release, sanitizers, and Octave
#   make bench  build in Release and run the benchmarks against the peers
#   make dist   the Octave package tarball, build/dist/gifstable-<version>.tar.gz

SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages the build, the tests and the demo need.
# giflib, Pillow and ImageMagick are test-only: independent readers of our files.
PACKAGES := g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev octave liboctave-dev \
            gnuplot-nox libgif-dev binutils python3-numpy python3-pil imagemagick
BENCH_PACKAGES := libstb-dev python3-numpy python3-scipy python3-pil imagemagick

RELEASE := build/release
ASAN := build/asan

.PHONY: all deps bench-deps configure build demo test test-release test-asan bench dist test-package clean \
        memcheck fuzz test-fuzz

all: build

deps:
	@bash tools/install-deps.sh $(PACKAGES)

bench-deps:
	@bash tools/install-deps.sh $(PACKAGES) $(BENCH_PACKAGES)

configure: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(RELEASE) -j $(JOBS)

demo: build
	cd examples && octave-cli --no-history --no-init-file --no-window-system --quiet gifstable_demo.m "$(CURDIR)/$(RELEASE)/mex" "$(CURDIR)/build/demo"

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_MODULES=OFF
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test: test-release test-asan test-fuzz

# The Release unit tests under valgrind: no invalid access, no definite or
# indirect leak.
memcheck: build
	@bash tools/install-deps.sh valgrind
	@fail=0; for t in $$(find $(RELEASE)/tests -type f -executable -name 'test_*' | sort); do \
	  echo "memcheck $$t"; \
	  valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=1 \
	    $$t --gtest_brief=1 || fail=1; \
	done; exit $$fail

# libFuzzer targets (clang, ASan and UBSan), each run FUZZ_SECONDS on its kept
# corpus, four at once. make fuzz: the same, longer (FUZZ_LONG seconds each).
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_LONG ?= 1800
test-fuzz: deps
	@bash tools/install-deps.sh clang libclang-rt-14-dev
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DBUILD_FUZZ=ON -DBUILD_MODULES=OFF -DFUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ) --target fuzz_all -j $(JOBS)
	cd $(FUZZ) && ctest --output-on-failure -R '^fuzz_' -j 4

fuzz:
	$(MAKE) test-fuzz FUZZ_SECONDS=$(FUZZ_LONG)

bench: bench-deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

# The Octave package tarball, build/dist/gifstable-<version>.tar.gz; and its
# install test alone (make test runs it too).
dist:
	bash tools/make-dist.sh build/dist

test-package: deps
	bash tests/package/run.sh

clean:
	rm -rf build
