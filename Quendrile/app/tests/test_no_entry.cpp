// A shared library without the interface's entry point, for the main window's loading test.
extern "C" __attribute__((visibility("default"))) int quendrile_something_else() { return 1; }
