// (stub: filled by its own change)
#include "support/TextoGtest.h"
