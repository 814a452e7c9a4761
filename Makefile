# Two entry points: `make run` (install, build, start the program) and `make test`
# (install, build with AddressSanitizer and UndefinedBehaviorSanitizer, run every test).
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-asan

.PHONY: deps build run test bench fuzz clean art sounds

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
	cd $(TEST_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300 --repeat until-pass:2

bench: build
	for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# each run for FUZZ_SECONDS on its corpus under fuzz/corpus/<name>; not part of `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKOLV_SANITIZE=ON -DKOLV_FUZZ=ON \
	  -DKOLV_TESTS=OFF -DKOLV_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for f in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  n=$$(basename $$f); mkdir -p $(FUZZ_BUILD)/corpus/$$n; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=65536 $(FUZZ_BUILD)/corpus/$$n fuzz/corpus/$$n || exit 1; \
	done

# Redraw the bitmaps, cursors and icons under resources/art/ (committed output).
art:
	python3 resources/art/generate.py

# Remake the sounds under Audio/ (committed output; needs lame).
sounds:
	python3 scripts/make-sounds.py

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
