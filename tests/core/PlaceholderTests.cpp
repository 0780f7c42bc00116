/*
 * Passes whenever the test program compiles, links and starts; checks no behaviour.
 */
#include <gtest/gtest.h>
TEST (Core, Builds) { SUCCEED(); }
