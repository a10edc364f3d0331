// The source the tests' precompiled header is made with (see the top CMakeLists.txt); it holds
// nothing of its own.
