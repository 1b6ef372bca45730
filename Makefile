# The README's commands. `make` builds, `make test` builds and runs every
# test through CTest, `make run` builds and runs an example program.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean format check-format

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
