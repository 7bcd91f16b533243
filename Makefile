# The two commands a newcomer needs: `make run` and `make test`. Each installs
# what is missing, builds, and then runs the program or the whole test suite.

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
CORE_BUILD ?= build-core
WEB_BUILD ?= $(BUILD)/web
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
REAL_DATA ?= ../shared/data/real
DEMO ?= examples/demo.sav
CMAKE_FLAGS ?=
# Runs the sanitizer builds' compilers; `make test` sets it to nice, so that
# those builds take only what the test runs beside them leave idle.
NICE ?=

.PHONY: all build deps run test suite test-asan test-tsan test-plain asan-build tsan-build fuzz-build core web fuzz bench format install package clean

all: build

deps:
	@tools/install-deps.sh build test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DORVINDEL_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window on the demo; without a display it draws the demo with the
# command-line renderer instead and prints where the PNG went.
run: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && [ -x $(BUILD)/orvindel ]; then \
	    $(BUILD)/orvindel $(DEMO); \
	else \
	    $(BUILD)/orvindel-render -q -o $(BUILD)/demo.png $(DEMO) && \
	    echo "No display: the demo minimap is in $(BUILD)/demo.png"; \
	fi

# The whole suite: the plain build alone first, at full speed, with the page;
# then the plain, AddressSanitizer and ThreadSanitizer runs one after another,
# while the two sanitizer builds compile beside them at the lowest priority, on
# the processors that the tests leave idle (they wait on the programs they
# start, their X servers and their timers for about a third of their time). A
# run starts once its build is done and the run before it has ended, so no two
# runs share the processors. Every package the suite needs is installed first,
# before any two of its parts run at once.
test:
	@tools/install-deps.sh build test web
	$(MAKE) -j 2 --output-sync=target suite SUITE_ORDER=1

suite: test-plain test-asan test-tsan

ifeq ($(SUITE_ORDER),1)
asan-build tsan-build: NICE = nice -n 19
asan-build: | build web
tsan-build: | asan-build
test-asan: | test-plain
test-tsan: | test-asan
endif

test-plain: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The suite built with AddressSanitizer, LeakSanitizer and UBSan, less the tests
# that only run other programs on what the build made, which the plain run has.
test-asan: asan-build
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

asan-build: deps
	@[ -f $(ASAN_BUILD)/build.ninja ] || cmake -S . -B $(ASAN_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DORVINDEL_WERROR=ON -DORVINDEL_SANITIZE=ON \
	    -DORVINDEL_BENCH=OFF $(CMAKE_FLAGS)
	$(NICE) cmake --build $(ASAN_BUILD) -j $(JOBS)

# The work queue's threads under ThreadSanitizer: only orvindel-render, the
# queue's own test and the stress test of the batch, the gallery and the
# timelapse are built this way. The queue is plain std::thread, which the
# sanitizer sees whole. Qt's libraries are not built with the sanitizer, so
# what they do through the C library (QtTest's watchdog thread waiting on its
# condition while the test ends) is left out, and the one suppression is that
# watchdog's condition, which Qt joins where the sanitizer cannot see it.
test-tsan: tsan-build
	cd $(TSAN_BUILD) && \
	    TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1:suppressions=$(CURDIR)/tests/tsan-suppressions.txt \
	    ctest --output-on-failure \
	    -R '^(tst_workqueue|tst_batchstress)$$'

tsan-build: deps
	@[ -f $(TSAN_BUILD)/build.ninja ] || cmake -S . -B $(TSAN_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINDEL_WERROR=ON -DORVINDEL_TSAN=ON \
	    -DORVINDEL_BENCH=OFF $(CMAKE_FLAGS)
	$(NICE) cmake --build $(TSAN_BUILD) -j $(JOBS) --target orvindel-render-exe \
	    tst_workqueue tst_batchstress

# The core alone, configured without looking for Qt or any other library: it
# compiles only while every file of it is standard C++.
core: deps
	cmake -S . -B $(CORE_BUILD) -G Ninja -DORVINDEL_CORE_ONLY=ON -DORVINDEL_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(CORE_BUILD) -j $(JOBS)

# The browser page, $(WEB_BUILD)/orvindel.html: the core alone compiled to
# WebAssembly with Emscripten, which only this target and the tests need. Its
# loader needs Node's acorn, which Debian keeps in /usr/share/nodejs.
web:
	@tools/install-deps.sh web
	@[ -f $(WEB_BUILD)/build.ninja ] || NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) \
	    -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVINDEL_CORE_ONLY=ON -DORVINDEL_WEB=ON \
	    -DORVINDEL_WERROR=ON $(CMAKE_FLAGS)
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# The fuzz build compiles only the fuzzers and what they link; JOBS of them
# fuzz at a time, each for FUZZ_SECONDS.
FUZZERS = $(patsubst fuzz/fuzz_%.cpp,%-fuzzer,$(wildcard fuzz/fuzz_*.cpp))

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) REAL_DATA=$(REAL_DATA) fuzz/run-all.sh $(FUZZ_BUILD)

fuzz-build:
	@tools/install-deps.sh build test fuzz
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINDEL_WERROR=ON -DORVINDEL_FUZZ=ON -DORVINDEL_TESTS=OFF \
	    -DORVINDEL_BENCH=OFF $(CMAKE_FLAGS)
	$(NICE) cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZERS)

# The decoders, the PNG levels, whole batches, the gallery and the window timed
# and weighed side by side; the figures and their goals come last.
# BENCH_FLAGS=--cpus=0,1 runs it on two processors, --quick with tiny counts.
BENCH_FLAGS ?=
bench: build
	python3 bench/batch-bench.py --build $(BUILD) --real $(REAL_DATA) $(BENCH_FLAGS)

format:
	@tools/install-deps.sh check
	clang-format -i $$(git ls-files '*.cpp' '*.h')

install: build
	cmake --install $(BUILD)

# The Debian package, from the build above: $(BUILD)/orvindel_VERSION_ARCH.deb.
package: build
	@tools/install-deps.sh package
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
