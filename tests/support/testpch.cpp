// The target that compiles tests/support/testpch.h into the tests' shared
// precompiled header; it has no code of its own.
