#include "store/download.h"

#include <gtest/gtest.h>
