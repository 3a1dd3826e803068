// The leak checker's settings for the data access tests, whose dialog tests lay out text.
#include "tests/platform/toolbox/lsan_suppressions.h"
