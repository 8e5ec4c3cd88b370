# Two commands do everything: `make test` and `make demo`.
.PHONY: test demo build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

test: build
	ctest --preset release

demo: build
	bash examples/demo.sh
