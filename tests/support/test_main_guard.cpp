// Linked into every unit-test binary: makes sure the test binary is the 32-bit build.
static_assert(sizeof(void*) == 4, "unit tests run against the i386 build");
