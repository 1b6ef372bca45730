# The README's commands. `make` builds, `make test` builds and runs every
# test through CTest, `make run` builds and runs an example program.
BUILD ?= build
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=
# Sanitizer builds get a directory of their own per compiler: `make
# test-asan` uses the default one, `make test-asan CC=clang CXX=clang++`
# clang, each in its own directory.
SAN_TAG := $(if $(findstring clang,$(notdir $(CXX))),-clang,)
ASAN_BUILD ?= build-asan$(SAN_TAG)
TSAN_BUILD ?= build-tsan$(SAN_TAG)
# What `make test-tsan` runs: the unit and end-to-end cases of threads,
# channels, hatching, coroutines and actors, chosen by name so that new
# cases of those subsystems join by themselves.
TSAN_TESTS ?= ^(e2e/(tasks/|[^/]+/([^/]*-)?(thread|channel|chan-|hatch|coop|coro|actor|select))|runtime_tasks\.|[a-z_]+\.[A-Za-z]*(Thread|Channel|Hatch|Coop|Coro|Actor)|[a-z_]+\.[A-Za-z]+\.(Thread|Channel|Hatch|Coop|Coro|Actor|Select[A-Z]))

.PHONY: all deps configure build test test-asan test-tsan run bench install clean format check-format

all: build

deps:
	@tools/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	    cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: check-format build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer with UBSan and leak checking, in a
# build directory of its own (`cmake -DOMBRIX_SANITIZE=thread` gives TSan).
# Instrumented frames are larger: the tests get a larger stack (the soft
# limit only, so that a test may still raise its own further). The runtime
# installs its own alternate signal stack (the stack-overflow report), which
# the sanitizer would try to unmap as its own when a thread ends.
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	    cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	        -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX) -DOMBRIX_SANITIZE=address; \
	fi
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && { ulimit -S -s 262144 2>/dev/null || true; } && \
	    ASAN_OPTIONS=detect_leaks=1:use_sigaltstack=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS)

# The concurrency cases under ThreadSanitizer, in a build directory of its
# own; any report fails the case.
test-tsan: deps
	@if [ ! -f $(TSAN_BUILD)/build.ninja ]; then \
	    cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	        -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX) -DOMBRIX_SANITIZE=thread; \
	fi
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# `make install PREFIX=/usr DESTDIR=/tmp/stage`: the programs, libombrix_rt.a
# and the standard library under $(PREFIX)/share/dorrik/stdlib. It builds
# whatever it installs (the target ombrix_installed), nothing of the tests.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ombrix_installed
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make run` builds the five programs and what they install with; `make
# test` builds the tests too.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ombrix_installed
	@$(BUILD)/bin/ombrix -f examples/sum.awk examples/sales.txt

bench: build
	@bench/run $(BUILD)/bin/ombrix

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.c' ':!lib/runtime/abi/ombrix_rt.h' | \
	    while read -r f; do [ -f "$$f" ] && echo "$$f"; done | \
	    xargs -P $(JOBS) -n 20 clang-format-14 -i

check-format: deps
	@tools/check-format

clean:
	rm -rf $(BUILD)
