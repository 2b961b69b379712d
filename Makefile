BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps test demo fuzz clean

all: $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)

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

# Builds the fuzz targets of fuzz/ with clang into build-fuzz and runs each
# for FUZZ_SECONDS; a crash, leak, hang or running out of memory fails.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUAVER_FUZZ=ON -DBUILD_TESTING=OFF
	ninja -C build-fuzz fuzz_targets
	fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
