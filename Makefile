# Two commands do everything on a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# `make run` starts kvn here (drive C:), away from the source tree; the
# samples are copied in the first time.
WORK  ?= $(if $(HOME),$(HOME)/kvn-work,$(CURDIR)/$(BUILD)/work)
PREFIX ?= /usr/local

.PHONY: all deps configure build run test bench fuzz difftest install clean web web-test

all: build

deps:
	@tools/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@mkdir -p "$(WORK)"
	@for f in samples/*.bas; do [ -e "$(WORK)/$${f##*/}" ] || cp "$$f" "$(WORK)/"; done
	@echo "kvn in $(WORK) (drive C:)"
	@cd "$(WORK)" && exec "$(abspath $(BUILD))/kvn" $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# kvn as a web page (emscripten) in build-web/page/, and its browser test.
web:
	@JOBS=$(JOBS) tools/web.sh

web-test:
	@JOBS=$(JOBS) tools/web_test.sh

fuzz: deps
	@tools/fuzz.sh $(FUZZ_SECONDS)

# Random programs on kvnrun and under DOSBox for DIFFTEST_SECONDS; findings
# (shrunk) go to $(BUILD)/difftest-findings.
DIFFTEST_SECONDS ?= 600
difftest: build
	@python3 tools/difftest/difftest.py --build $(BUILD) --seconds $(DIFFTEST_SECONDS) --jobs $(JOBS) \
	  --out $(BUILD)/difftest-findings $(DIFFTEST_ARGS)

clean:
	rm -rf $(BUILD)
