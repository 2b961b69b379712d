BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps test clean

all: $(BUILD)/build.ninja
	ninja -C $(BUILD)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	scripts/install-deps

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) -j$(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD)
