# The README's commands. `make` builds, `make test` builds and runs every
# test through CTest, `make run` builds and runs an example program.
BUILD ?= build
JOBS ?= $(shell nproc)

PREFIX ?= /usr/local
DESTDIR ?=
ASAN_BUILD ?= build-asan

.PHONY: all deps configure build test test-asan run bench install clean format check-format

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
# Instrumented frames are larger: the tests get a larger stack.
test-asan: deps
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	    cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	        -DOMBRIX_SANITIZE=address; \
	fi
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && { ulimit -s 262144 2>/dev/null || true; } && \
	    ASAN_OPTIONS=detect_leaks=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS)

# `make install PREFIX=/usr DESTDIR=/tmp/stage`: the program, libombrix_rt.a
# and the standard library under $(PREFIX)/share/dorrik/stdlib.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ombrix ombrix_rt
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make run` builds only what it runs; `make test` builds the rest.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ombrix
	@$(BUILD)/bin/ombrix -f examples/sum.awk examples/sales.txt

bench: build
	@bench/run $(BUILD)/bin/ombrix

format:
	@git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.c' | \
	    while read -r f; do [ -f "$$f" ] && echo "$$f"; done | \
	    xargs -P $(JOBS) -n 20 clang-format-14 -i

check-format: deps
	@tools/check-format

clean:
	rm -rf $(BUILD)
