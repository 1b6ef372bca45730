# The README's commands. `make` builds, `make test` builds and runs every
# test through CTest, `make run` builds and runs an example program.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	    cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@$(BUILD)/bin/ombrix -f examples/sum.awk examples/sales.txt

bench: build
	@bench/run $(BUILD)/bin/ombrix

clean:
	rm -rf $(BUILD)
