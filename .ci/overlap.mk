# The order of CI's make targets, run with two at a time (make -j 2): the plain
# build alone first, at full speed; then the three test runs one after another,
# while the sanitizer and fuzz builds compile one after another beside them at
# the lowest priority, on the processors that the tests leave idle (they wait on
# the programs they start, their X servers and their timers for about a third
# of their time). A test run starts once its build is done and the test run
# before it has ended, so no two test runs, and no test run and the fuzzers,
# share the processors; the fuzzers keep their full time on every processor.
include Makefile

asan-build tsan-build fuzz-build: NICE = nice -n 19

asan-build: | build web
tsan-build: | asan-build
fuzz-build: | tsan-build
test-asan: | test-plain
test-tsan: | test-asan
fuzz: | test-tsan

.PHONY: ci
ci: test-plain test-asan test-tsan fuzz
