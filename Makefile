# Two entry points: `make run` (install, build, start the program) and `make test`
# (install, build with AddressSanitizer and UndefinedBehaviorSanitizer, run every test).
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: deps build run test bench fuzz clean art sounds examples

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOLV_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The libFuzzer targets, one per fuzz/<name>_fuzz.cpp, built with clang (ASan
# and UBSan) in their own folder, then each run for FUZZ_SECONDS on its corpus
# under fuzz/corpus/<name>_fuzz (FUZZ_JOBS at once); not part of `make test`.
fuzz:
	KOLV_FUZZ_DEPS=1 ./scripts/install-deps.sh
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLV_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Rewrite the sample layouts under examples/ (committed output).
examples: build
	$(BUILD)/bin/make_examples examples

# Redraw the bitmaps, cursors and icons under resources/art/ (committed output).
art:
	python3 resources/art/generate.py

# Remake the sounds under Audio/ (committed output; needs lame).
sounds:
	python3 scripts/make-sounds.py

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
