// Hostile pages and playlists, end to end.
#include <gtest/gtest.h>
