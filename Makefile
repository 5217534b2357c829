# Set-up on a new machine: `make run` and `make test`. Both configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build run test scalar asan tsan consumer fuzz format format-check clean

all: build

# The Debian packages a new machine lacks (tools/install-deps.sh); checked on every build.
deps:
	@bash tools/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tools/kt/kt tour

# Fails when the build has no tests (GoogleTest missing turns them off).
test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The suite with every vector path off (KT_SIMD=OFF): the scalar code the vector paths stand in
# for, in its own build folder.
scalar:
	$(MAKE) test BUILD=build-scalar CMAKE_FLAGS="-DKT_SIMD=OFF -DKT_BUILD_BENCH=OFF"

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer, and under ThreadSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DKT_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug"

tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DKT_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug"

# Install into a scratch prefix and use it as a new user would (examples/consumer/check.sh),
# once for the shared build and once for a static build of the libraries and kt.
consumer: build
	bash examples/consumer/check.sh $(BUILD) shared
	@test -f $(BUILD)-static/CMakeCache.txt || cmake -S . -B $(BUILD)-static $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=OFF -DKT_BUILD_TESTS=OFF \
	  -DKT_BUILD_BENCH=OFF -DKT_BUILD_FUZZ=OFF -DKT_BUILD_EXAMPLES=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-static -j $(JOBS)
	bash examples/consumer/check.sh $(BUILD)-static static

# Every fuzz target under clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# each run for FUZZ_SECONDS on a copy of its seed corpus (fuzz/corpus/NAME); fails on the
# first crash, leak, hang or undefined behaviour a target finds. Logs: build-fuzz/fuzz-runs/.
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= $(shell command -v clang++ || command -v clang++-14)
FUZZ_CC ?= $(shell command -v clang || command -v clang-14)
# Targets run side by side, one per processor (each libFuzzer run uses one).
FUZZ_PARALLEL ?= $(shell nproc)
fuzz:
	@test -f build-fuzz/CMakeCache.txt || cmake -S . -B build-fuzz $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DKT_LIBFUZZER=ON -DKT_SANITIZE=address,undefined -DKT_BUILD_TESTS=OFF \
	  -DKT_BUILD_TOOLS=OFF -DKT_BUILD_BENCH=OFF -DKT_BUILD_EXAMPLES=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

# Every tracked C and C++ file in the layout of .clang-format; format-check fails on a file
# that differs from it (CI runs it).
CLANG_FORMAT ?= clang-format
format:
	git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 $(CLANG_FORMAT) -i
format-check:
	git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

clean:
	rm -rf build build-static build-asan build-tsan build-fuzz
