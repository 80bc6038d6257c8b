/*
 * Defines one empty test, so this target builds and has a test to run.
 */
#include <gtest/gtest.h>
TEST(PlaceholderE2e, Builds) {}
