// The one export macro: marks what the library exports from its shared object.
#pragma once

#define KT_API __attribute__((visibility("default")))
