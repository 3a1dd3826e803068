// The leak checker's settings for these tests: the font library's caches live until exit.
#include "tests/platform/toolbox/lsan_suppressions.h"
