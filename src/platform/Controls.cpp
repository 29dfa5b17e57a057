// The control models are header-only; this file lets the build generate their signals.
#include "platform/Controls.h"
