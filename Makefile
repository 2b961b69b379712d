BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps test demo clean

all: $(BUILD)/build.ninja
	ninja -C $(BUILD)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	scripts/install-deps

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) -j$(JOBS) --output-on-failure

# Runs examples/demo.sql through the example host; the script makes its own
# database in $(BUILD)/demo, which is made afresh every time.
demo: deps
	$(MAKE) $(BUILD)/build.ninja
	ninja -C $(BUILD) quaver quaver-run
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cd $(BUILD) && FIREBIRD=$$PWD/fbroot ./quaver-run $(CURDIR)/examples/demo.sql

clean:
	rm -rf $(BUILD)
