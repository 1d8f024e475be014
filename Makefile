# Quick start: `make demo` opens the viewer on the sample document,
# `make test` builds everything and runs every test.

BUILD      := build
ASAN_BUILD := build-asan
JOBS       := $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   := $(BUILD)/demo
DOC_NAME   := THEDOC.■≡■
PREFIX     ?= /usr/local

RELEASE_BUILD := build-release

.PHONY: all setup build asan test demo install clean format lint bench

all: build

setup:
	@sh scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD) -j $(JOBS)

asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDOCVIEW_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit

# The sample document is kept as UTF-8 text; the viewer reads code page 437
# bytes with CR LF line ends, as a DOS editor wrote them.
demo: build
	@mkdir -p $(DEMO_DIR)
	$(BUILD)/make_document < sample/guide.txt > "$(DEMO_DIR)/$(DOC_NAME)"
	cd $(DEMO_DIR) && ../docview

# Speed and memory, side by side with less, wc and cat: bench/results.md.
bench: setup
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF -DDOCVIEW_STATIC=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target docview bench
	$(RELEASE_BUILD)/bench $(RELEASE_BUILD)/docview $(RELEASE_BUILD)/bench-data bench/results.md

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

format:
	clang-format -i console/*.cpp console/*.hpp viewer/*.cpp viewer/*.hpp tests/*.cpp tests/*.hpp

lint: build
	clang-tidy -p $(BUILD) --quiet console/*.cpp viewer/*.cpp sample/*.cpp
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	    --inline-suppr --std=c++20 --language=c++ -I . console viewer sample

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)
