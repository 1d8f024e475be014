# Quick start: `make demo` opens the viewer on the sample document,
# `make test` builds everything and runs every test.

BUILD      := build
ASAN_BUILD := build-asan
DEMO_BUILD := build-demo
JOBS       := $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   := $(DEMO_BUILD)/demo
PREFIX     ?= /usr/local

RELEASE_BUILD := build-release
DEB_BUILD     := build-deb
FUZZ_BUILD    := build-fuzz
FUZZ_SECONDS  ?= 60
# How many fuzz targets run side by side (1: one after the other).
FUZZ_JOBS     ?= 1

.PHONY: all setup build asan test demo install uninstall deb clean format lint release bench fuzz cross clang
.PHONY: windows web web-demo

# The Windows console program, cross-built with mingw-w64 and linked
# statically, its tests run under wine, and the zip for Windows users.
WINDOWS_BUILD := build-windows
WINDOWS_ZIP   := docview-windows-x86_64.zip
WINDOWS_STRIP := x86_64-w64-mingw32-strip

all: build

setup:
	@sh scripts/setup

# Warnings are errors in make test, make lint and make cross (and so in
# CI), never in a plain make, make release, make deb or make install.
WERROR := OFF
test lint cross: WERROR := ON

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOCVIEW_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDOCVIEW_SANITIZE=ON -DDOCVIEW_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build asan windows web
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# Only the two programs, none of the tests, and only the packages they are
# built with (ICU for docview-mkdoc): the viewer in seconds. The
# sample document is kept as UTF-8 text; docview-mkdoc writes it as the
# viewer reads it, code page 437 bytes with CR LF line ends.
demo:
	@sh scripts/setup cmake g++ make pkg-config libicu-dev libmecab-dev mecab-ipadic-utf8
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target docview docview-mkdoc
	@mkdir -p $(DEMO_DIR)
	$(DEMO_BUILD)/docview-mkdoc -C $(DEMO_DIR) --force sample/guide.txt
	@set -- $$(stty size 2>/dev/null </dev/tty); \
	if [ "$${1:-0}" -eq 24 ] && [ "$${2:-0}" -ge 80 ]; then \
	    echo "24 rows here: docview leaves out its title bar; 25 rows show the whole screen."; \
	    sleep 2; \
	fi
	cd $(DEMO_DIR) && ../docview

# The optimised, statically linked programs, for any Linux distribution:
# what make install installs and make bench measures.
release: setup
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF -DDOCVIEW_STATIC=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# Speed and memory, side by side with less, wc and cat: bench/results.md.
bench: release
	$(RELEASE_BUILD)/bench $(RELEASE_BUILD)/docview $(RELEASE_BUILD)/bench-data bench/results.md

# Each fuzz target runs for FUZZ_SECONDS under clang's libFuzzer, starting
# from its seed corpus in tests/fuzz/corpus/ (and its dictionary,
# tests/fuzz/TARGET.dict, where it has one), FUZZ_JOBS of them at once;
# what it finds is kept in build-fuzz/corpus/. `make test` replays the
# seed corpora.
fuzz: setup
	@sh scripts/setup clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOCVIEW_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target document_fuzz keys_fuzz render_fuzz conversion_fuzz
	for target in document keys render conversion; do mkdir -p $(FUZZ_BUILD)/corpus/$$target; done
	printf '%s\n' document keys render conversion | xargs -P $(FUZZ_JOBS) -n 1 sh -c \
	    '$(FUZZ_BUILD)/tests/$$0_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        $$(test -f tests/fuzz/$$0.dict && echo -dict=tests/fuzz/$$0.dict) \
	        $(FUZZ_BUILD)/corpus/$$0 tests/fuzz/corpus/$$0'

# build-windows/docview.exe with its tests, and build-windows/$(WINDOWS_ZIP):
# the program without its symbols (the tests run the built one, which has
# them), the sample document (made by the Linux docview-mkdoc), LICENSE
# and a short README.txt, both with CR LF line ends, for Notepad. The
# zip's own test (Zip.*) runs after it, in make test.
windows: setup
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target docview-mkdoc
	rm -rf $(WINDOWS_BUILD)/zip && mkdir -p $(WINDOWS_BUILD)/zip/docview
	$(WINDOWS_STRIP) -o $(WINDOWS_BUILD)/zip/docview/docview.exe $(WINDOWS_BUILD)/docview.exe
	sed 's/$$/\r/' packaging/windows-readme.txt > $(WINDOWS_BUILD)/zip/docview/README.txt
	sed 's/$$/\r/' LICENSE > $(WINDOWS_BUILD)/zip/docview/LICENSE
	$(DEMO_BUILD)/docview-mkdoc -C $(WINDOWS_BUILD)/zip/docview --force sample/guide.txt
	rm -f $(WINDOWS_BUILD)/$(WINDOWS_ZIP)
	cd $(WINDOWS_BUILD)/zip && LC_ALL=C.UTF-8 cmake -E tar cf ../$(WINDOWS_ZIP) --format=zip docview

# The page: build-web/ holds index.html, docview.js, docview.wasm, the
# font with its licence and the document, which is made from DOC (the sample unless told,
# as in make web DOC=notes.txt). The program is built with emscripten in
# a tree of its own; the font is made from two of Debian's console fonts
# of the VGA face, which together hold every glyph of code page 437.
WEB_BUILD    := build-web
WASM_BUILD   := build-wasm
DOC          ?= sample/guide.txt
WEB_FONTS    := /usr/share/consolefonts/FullGreek-VGA16.psf.gz /usr/share/consolefonts/Uni2-VGA16.psf.gz
WEB_FILES    := index.html docview.js docview.wasm
# Debian's emscripten finds its JS modules only on Debian's node path.
EMSCRIPTEN   := NODE_PATH=/usr/share/nodejs
WEB_DEMO_PORT ?= 8038
web: setup
	@sh scripts/setup cmake g++ make pkg-config libicu-dev emscripten console-setup-linux
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target docview-mkdoc docview-webfont
	$(EMSCRIPTEN) emcmake cmake -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel -DDOCVIEW_WERROR=$(WERROR)
	$(EMSCRIPTEN) cmake --build $(WASM_BUILD) -j $(JOBS)
	rm -rf $(WEB_BUILD) && mkdir -p $(WEB_BUILD)/fonts
	cd $(WASM_BUILD) && cp $(WEB_FILES) ../$(WEB_BUILD)/
	for font in $(WEB_FONTS); do gzip -dc $$font > $(WEB_BUILD)/fonts/$$(basename $$font .gz); done
	$(DEMO_BUILD)/docview-webfont $(WEB_BUILD)/font-8x16.bin \
	    $(patsubst %.gz,$(WEB_BUILD)/fonts/%,$(notdir $(WEB_FONTS)))
	rm -r $(WEB_BUILD)/fonts
	cp web/font-licence.txt $(WEB_BUILD)/
	$(DEMO_BUILD)/docview-mkdoc --web $(WEB_BUILD) --force $(DOC)

# The page served from build-web/ on this machine only, until Ctrl-C.
web-demo: web
	@echo "docview's page: http://127.0.0.1:$(WEB_DEMO_PORT)/ (Ctrl-C stops the server)"
	cd $(WEB_BUILD) && python3 -m http.server --bind 127.0.0.1 $(WEB_DEMO_PORT)

# PREFIX says where (/usr/local by default); DESTDIR, when set, is put in
# front of it, for staging.
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix $(PREFIX)

# Removes every file the last make install put in place, as that install
# listed them (under its PREFIX) in install_manifest.txt, under DESTDIR when
# it is set, each named as it goes. A file not there is named too; when
# none is there (another DESTDIR than the install's), it fails. Of the
# directories only share/doc/docview goes, which is the package's own;
# the others may hold other programs' files.
uninstall:
	@manifest=$(RELEASE_BUILD)/install_manifest.txt; \
	if [ ! -f "$$manifest" ]; then \
	    echo "make uninstall: no $$manifest, so nothing was installed from this tree" >&2; exit 1; \
	fi; \
	removed=0; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	    if [ -e "$(DESTDIR)$$file" ] || [ -L "$(DESTDIR)$$file" ]; then \
	        rm -fv -- "$(DESTDIR)$$file"; removed=$$((removed + 1)); \
	    else \
	        echo "make uninstall: $(DESTDIR)$$file is not there" >&2; \
	    fi; \
	done <"$$manifest"; \
	if [ "$$removed" -eq 0 ]; then \
	    echo "make uninstall: none of the files installed from this tree is there;" \
	        "give the DESTDIR of the install (now '$(DESTDIR)')" >&2; exit 1; \
	fi; \
	doc=$$(grep -m 1 '/share/doc/docview/' "$$manifest" || true); \
	if [ -n "$$doc" ] && [ -d "$(DESTDIR)$${doc%/*}" ]; then rmdir -v -- "$(DESTDIR)$${doc%/*}"; fi

# The Debian package: both programs dynamically linked against Debian's
# libraries, with Debian's hardening flags, and stripped; both manuals, the
# copyright and the changelog: $(DEB_BUILD)/docview_<version>_<arch>.deb,
# which lintian must pass with no error and no warning. It has a build
# tree of its own, so that the static release programs that make install
# and make bench use are never rebuilt dynamically, nor the other way round.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: setup
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DDOCVIEW_TESTS=OFF -DDOCVIEW_STATIC=OFF \
	    -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/docview_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	lintian --pedantic --display-info --fail-on error,warning,info,pedantic $(DEB_BUILD)/docview_*.deb

format:
	clang-format -i console/*.cpp console/*.hpp viewer/*.cpp viewer/*.hpp posix/*.cpp posix/*.hpp windows/*.cpp windows/*.hpp tests/*.cpp tests/support/*.cpp tests/support/*.hpp \
	    tests/fuzz/*.cpp bench/*.cpp mkdoc/*.cpp mkdoc/*.hpp web/*.cpp web/*.hpp

# The Windows files are linted against mingw-w64's headers, as the Windows
# build compiles them.
WINDOWS_SOURCES := $(wildcard windows/*.cpp)
MINGW_CXX_HEADERS := /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++
lint: build windows
	clang-tidy -p $(BUILD) --quiet $(wildcard console/*.cpp viewer/*.cpp posix/*.cpp mkdoc/*.cpp) \
	    web/keys.cpp web/font_maker.cpp
	clang-tidy -p $(WINDOWS_BUILD) --quiet --extra-arg=--target=x86_64-w64-mingw32 \
	    --extra-arg=-isystem$(MINGW_CXX_HEADERS) --extra-arg=-isystem$(MINGW_CXX_HEADERS)/x86_64-w64-mingw32 \
	    $(WINDOWS_SOURCES) tests/windows/*.cpp
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	    --inline-suppr --std=c++20 --language=c++ -I . console viewer posix windows mkdoc web

# The unit tests built with clang as well, warnings as errors: CI's
# second compiler.
CLANG_BUILD := build-clang
clang: setup
	@sh scripts/setup clang
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOCVIEW_WERROR=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target unit_tests document_replay keys_replay render_replay \
	    conversion_replay
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -L unit

# The viewer, docview-mkdoc and the unit tests built for other Debian
# architectures with Debian's cross compilers and run under qemu-user,
# then this machine's end-to-end screen tests, the large documents and the
# fixed key script run against each one's viewer: ARCH names them
# (s390x, i386, arm64, armhf, ppc64el, riscv64). scripts/cross says how.
ARCH       ?= s390x i386
CROSS_JOBS ?= $(JOBS)
cross: build
	for arch in $(ARCH); do JOBS=$(CROSS_JOBS) sh scripts/cross $$arch $(BUILD) || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEMO_BUILD) $(RELEASE_BUILD) $(DEB_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) build-cross \
	    $(WINDOWS_BUILD) $(WEB_BUILD) $(WASM_BUILD)
