# Thin wrapper around CMake. `make run` sets up, builds and runs the demo; `make test` sets up,
# builds and runs every test; `make sanitize` does the same under the sanitizers.
BUILD ?= build
JOBS ?= $(shell nproc)
# Many tests spend their time waiting (on outside programs, sockets, timers), so ctest runs three
# times as many at once as there are cores: on two cores the suite ends in 213 s against 231 s
# with as many as there are cores.
TEST_JOBS ?= $(shell expr 3 \* $(JOBS))
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test sanitize bench tour-picture clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

# The program and the folders beside it; the tests' programs only for `make test`.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/zididuroded

test: configure
	cmake --build $(BUILD) -j $(JOBS) --target all zunt_tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

# The README's picture of the tour: the demo's script case runs it on a virtual display and its
# check copies the screenshot to docs/tour.png.
tour-picture: build
	ZUNT_TOUR_PICTURE=$(CURDIR)/docs/tour.png ctest --test-dir $(BUILD) -R '^script\.demo_tour$$' --output-on-failure

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own.
# Any report fails its test: undefined behaviour stops the process as a memory error does. It is
# all built unoptimised: both sanitizers' checks at -O1 cost two to six times the compile time of
# -O0 in our numeric code, while the suite runs only about a quarter slower at -O0. CI does not
# run it; run it after changes to memory handling.
sanitize: setup
	cmake -S . -B $(BUILD)-san -G Ninja -DZUNT_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG" \
		$(CMAKE_FLAGS)
	cmake --build $(BUILD)-san -j $(JOBS) --target all zunt_tests
	ASAN_OPTIONS=detect_stack_use_after_return=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
		ctest --test-dir $(BUILD)-san --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B $(BUILD)-bench -G Ninja -DZUNT_BENCH=ON -DZUNT_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-san
