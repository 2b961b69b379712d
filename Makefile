BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# clang builds the library about twice as fast as g++, and the fuzz targets
# need it anyway.
COMPILERS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all deps test demo fuzz clean

all: $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(COMPILERS) $(CMAKE_FLAGS)

deps:
	scripts/install-deps

# The tests wait on the engine, servers and programs they start for a good
# part of their time: twice as many at once as there are processors keep
# them all busy (under the sanitizers they keep them busy as they are).
TEST_JOBS ?= $$(( $(JOBS) * 2 ))

test: deps
	$(MAKE) all
	ctest --test-dir $(BUILD) -j$(TEST_JOBS) --output-on-failure

# Runs examples/demo.sql through the example host; the script makes its own
# database in $(BUILD)/demo, which is made afresh every time.
demo: deps
	$(MAKE) $(BUILD)/build.ninja
	ninja -C $(BUILD) quaver quaver-run
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cd $(BUILD) && FIREBIRD=$$PWD/fbroot ./quaver-run $(CURDIR)/examples/demo.sql

# Builds the fuzz targets of fuzz/ with clang into FUZZ_BUILD and runs each
# for FUZZ_SECONDS; a crash, leak, hang or running out of memory fails. A
# FUZZ_BUILD that is already configured (a sanitizer build made with
# -DQUAVER_FUZZ=ON) is used as it is.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
fuzz: deps
	[ -f $(FUZZ_BUILD)/build.ninja ] || cmake -S . -B $(FUZZ_BUILD) -G Ninja $(COMPILERS) -DQUAVER_FUZZ=ON -DBUILD_TESTING=OFF
	ninja -C $(FUZZ_BUILD) -j$(JOBS) fuzz_targets
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
