// Sets the HTTP library up once per test program, before any test: the tests' own servers start
// threads, and the library must be set up before them. Every test file that fetches includes
// this; the one inline variable registers the set-up once however many do.
#pragma once

#include <gtest/gtest.h>

#include "common/http_fetch.h"

namespace vget::testing {

class HttpSetUp : public ::testing::Environment {
 public:
  void SetUp() override { http_global_init(); }
};

inline const ::testing::Environment* const http_set_up =
    ::testing::AddGlobalTestEnvironment(new HttpSetUp);

}  // namespace vget::testing
